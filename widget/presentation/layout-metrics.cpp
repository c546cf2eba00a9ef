/*
 * Works out an element's height from the tree alone, without laying it out, and gives nullopt
 * where the height depends on the space offered. fixedHeight starts the recursion: measure settles
 * the font and line limit for an element, measureNode gives the bare node's height, and measure
 * then applies the modifiers to it. Stacks come back to measure for their children, so one child
 * of unknown height makes the whole stack unknown unless a fixed frame further out sets a height.
 */
#include "widget/presentation/layout-metrics.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Rounded to a whole number: size 15 gives 18, and 11 gives 13 from 13.2.
double lineHeight(double fontSize) { return std::round(fontSize * 1.2); }

namespace {

// The direction of the enclosing stack, which decides what a spacer is worth: unknown in a
// vertical stack, 0 elsewhere.
enum class Axis { vertical, horizontal, none };

struct Env {
    Font font;
    std::optional<int> lineLimit;
};

// Environment modifiers reach the whole element whatever their place in the list; of two of the
// same kind the inner one (earlier in the list) wins.
Env environmentOf(const Element& element, Env env) {
    // env arrives holding inherited values, so only these flags tell whether this element has
    // already set its own.
    bool fontSet = false, limitSet = false;
    for (const auto& modifier : element.modifiers) {
        if (auto* font = std::get_if<FontModifier>(&modifier); font && !fontSet) {
            env.font = font->font;
            fontSet = true;
        } else if (auto* limit = std::get_if<LineLimit>(&modifier); limit && !limitSet) {
            env.lineLimit = limit->lines;
            limitSet = true;
        }
    }
    return env;
}

[[nodiscard]] std::optional<double> measure(const Element& element, Env env, Axis parentAxis);

[[nodiscard]] bool isTransparent(const Node& node) {
    return std::holds_alternative<Group>(node) || std::holds_alternative<ForEach>(node) ||
           std::holds_alternative<Conditional>(node) || std::holds_alternative<OptionalContent>(node);
}

// The children a stack lays out: transparent containers give their children in their place.
void collectLaidOut(const Element& element, std::vector<const Element*>& out) {
    for (const auto& child : element.children) {
        // An empty optional child adds nothing to the list here, and so costs its stack no
        // spacing. A container with modifiers stays whole, because its padding or frame has to be
        // measured around its content.
        if (isTransparent(child.node) && child.modifiers.empty())
            collectLaidOut(child, out);
        else
            out.push_back(&child);
    }
}

[[nodiscard]] std::optional<double> measureStack(const Element& element, Env env, Axis axis, double spacing) {
    std::vector<const Element*> children;
    collectLaidOut(element, children);
    double total = 0, tallest = 0;
    for (const auto* child : children) {
        auto height = measure(*child, env, axis);
        if (!height) return std::nullopt;
        total += *height;
        tallest = std::max(tallest, *height);
    }
    if (axis == Axis::horizontal || axis == Axis::none) return tallest;
    // The guard matters: size() is unsigned, and 0 - 1 would wrap to a huge count of gaps.
    if (!children.empty()) total += spacing * double(children.size() - 1);
    return total;
}

[[nodiscard]] std::optional<double> measureNode(const Element& element, const Env& env, Axis parentAxis) {
    const auto& node = element.node;
    if (auto* v = std::get_if<VStack>(&node))
        return measureStack(element, env, Axis::vertical, v->spacing.value_or(defaultStackSpacing));
    if (std::holds_alternative<HStack>(node)) return measureStack(element, env, Axis::horizontal, 0);
    if (std::holds_alternative<Spacer>(node))
        return parentAxis == Axis::vertical ? std::nullopt : std::optional<double>{0};
    if (std::holds_alternative<Divider>(node)) return 0;
    if (std::holds_alternative<Text>(node)) {
        // With several lines allowed the height depends on the width; a text with no limit counts
        // as one line.
        if (env.lineLimit && *env.lineLimit > 1) return std::nullopt;
        return lineHeight(env.font.size);
    }
    if (std::holds_alternative<Image>(node) || std::holds_alternative<Label>(node)) return lineHeight(env.font.size);
    if (std::holds_alternative<Shape>(node) || std::holds_alternative<ColorView>(node) ||
        std::holds_alternative<SizeReader>(node))
        return std::nullopt;
    if (std::holds_alternative<IntentToggle>(node))
        return element.children.empty() ? std::nullopt : measure(element.children.front(), env, Axis::none);
    // Overlay stacks, links and transparent containers are as tall as their tallest child.
    return measureStack(element, env, Axis::none, 0);
}

[[nodiscard]] std::optional<double> measure(const Element& element, Env env, Axis parentAxis) {
    env = environmentOf(element, env);
    auto height = measureNode(element, env, parentAxis);
    // Modifiers run from the inside out, so their order counts: padding before a fixed height is
    // swallowed by it, padding after it adds to it.
    for (const auto& modifier : element.modifiers) {
        if (auto* padding = std::get_if<Padding>(&modifier)) {
            if (height) {
                if (padding->edges.contains(Edge::top)) *height += padding->length;
                if (padding->edges.contains(Edge::bottom)) *height += padding->length;
            }
        } else if (auto* fixed = std::get_if<FixedFrame>(&modifier)) {
            // Sets a height even where the content had none; a frame that fixes only the width
            // leaves the height as it was.
            if (fixed->height) height = *fixed->height;
        } else if (auto* flexible = std::get_if<FlexibleFrame>(&modifier)) {
            if (flexible->maxHeight && std::isinf(*flexible->maxHeight)) return std::nullopt;
            if (height && flexible->minHeight) height = std::max(*height, *flexible->minHeight);
            if (height && flexible->maxHeight) height = std::min(*height, *flexible->maxHeight);
        } else if (std::holds_alternative<FixedSize>(modifier)) {
            // a fixed-size text keeps its one line; nothing changes in height
        }
    }
    return height;
}

}  // namespace

std::optional<double> fixedHeight(const Element& element, const Font& inheritedFont) {
    return measure(element, Env{inheritedFont, std::nullopt}, Axis::none);
}

}  // namespace ui
