/*
 * Works out the height of a view tree by recursion, without drawing it. For each element measure
 * settles the text style, asks measureNode for the bare height and then applies the element's own
 * modifiers. Containers go from measureNode to measureStack, which calls measure again for their
 * children. An empty optional means that the height isn't fixed; a stack hands it up as soon as
 * one child returns it.
 */
#include "widget/presentation/toolkit/layout-metrics.h"

#include <algorithm>
#include <cmath>

#include "widget/presentation/toolkit/overload.h"

namespace ui {

double lineHeight(double fontSize) { return std::round(fontSize * 1.2); }

// The list is read from its start and the first modifier of each kind is kept, so font 11 followed
// by font 15 gives 11. The parameter is a copy that serves as both fallback and result.
TextStyle textStyleOf(const Element& element, TextStyle inherited) {
    bool fontSet = false, limitSet = false;
    for (const auto& modifier : element.modifiers) {
        if (auto* font = std::get_if<FontModifier>(&modifier); font && !fontSet) {
            inherited.font = font->font;
            fontSet = true;
        } else if (auto* limit = std::get_if<LineLimit>(&modifier); limit && !limitSet) {
            inherited.lineLimit = limit->lines;
            limitSet = true;
        }
    }
    return inherited;
}

namespace {

enum class Axis { vertical, horizontal, none };

using Env = TextStyle;

[[nodiscard]] std::optional<double> measure(const Element& element, Env env, Axis parentAxis);

// The children a stack lays out: transparent containers give their children in their place.
void collectLaidOut(const Element& element, std::vector<const Element*>& out) {
    for (const auto& child : element.children) {
        // A container with modifiers stays one child, because its padding or frame applies to it
        // as a whole. The collected pointers lead into the tree, which has to outlive the list.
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
    // Gaps lie only between children: heights 18 and 13 with spacing 1 give 32. Without the check,
    // size() - 1 would wrap around for an empty stack, whose height is 0.
    if (!children.empty()) total += spacing * double(children.size() - 1);
    return total;
}

[[nodiscard]] std::optional<double> measureNode(const Element& element, const Env& env, Axis parentAxis) {
    using Height = std::optional<double>;
    auto lines = [&] { return Height{lineHeight(env.font.size)}; };
    // Overlay stacks, links and transparent containers are as tall as their tallest child.
    auto tallestChild = [&] { return measureStack(element, env, Axis::none, 0); };
    return std::visit(
        Overload{
            [&](const VStack& v) {
                return measureStack(element, env, Axis::vertical, v.spacing.value_or(defaultStackSpacing));
            },
            [&](const HStack&) { return measureStack(element, env, Axis::horizontal, 0); },
            [&](const ZStack&) { return tallestChild(); },
            [&](const Spacer&) { return parentAxis == Axis::vertical ? Height{} : Height{0}; },
            [](const Divider&) { return Height{0}; },
            [&](const ForEach&) { return tallestChild(); },
            [](const SizeReader&) { return Height{}; },  // stretches
            [&](const Conditional&) { return tallestChild(); },
            [&](const OptionalContent&) { return tallestChild(); },
            [&](const Group&) { return tallestChild(); },
            [&](const Text&) { return env.lineLimit && *env.lineLimit > 1 ? Height{} : lines(); },
            [&](const Image&) { return lines(); },
            [&](const Label&) { return lines(); },
            [](const Shape&) { return Height{}; },      // stretches
            [](const ColorView&) { return Height{}; },  // stretches
            [&](const Link&) { return tallestChild(); },
            [&](const IntentToggle&) {
                // The height is taken from the first child alone; without children there is
                // nothing to measure.
                return element.children.empty() ? Height{} : measure(element.children.front(), env, Axis::none);
            },
        },
        element.node);
}

[[nodiscard]] std::optional<double> measure(const Element& element, Env env, Axis parentAxis) {
    env = textStyleOf(element, env);
    auto height = measureNode(element, env, parentAxis);
    // Each modifier works on the height left by those before it: vertical padding of 2 and then a
    // frame of 20 gives 20, while the frame first gives 24.
    for (const auto& modifier : element.modifiers) {
        if (auto* padding = std::get_if<Padding>(&modifier)) {
            if (height) {
                if (padding->edges.contains(Edge::top)) *height += padding->length;
                if (padding->edges.contains(Edge::bottom)) *height += padding->length;
            }
        } else if (auto* fixed = std::get_if<FixedFrame>(&modifier)) {
            // A fixed height replaces an absent one too, so a shape becomes measurable once it has
            // a frame.
            if (fixed->height) height = *fixed->height;
        } else if (auto* flexible = std::get_if<FlexibleFrame>(&modifier)) {
            if (flexible->maxHeight && std::isinf(*flexible->maxHeight)) return std::nullopt;
            // The minimum is applied before the maximum, so the maximum wins if the two conflict.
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
