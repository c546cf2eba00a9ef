#include "widget/presentation/toolkit/html-renderer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "widget/presentation/toolkit/css-values.h"
#include "widget/presentation/toolkit/layout-metrics.h"
#include "widget/presentation/toolkit/overload.h"
#include "widget/presentation/toolkit/symbol-svg.h"

namespace ui {

namespace {

// ---- the fragment's stylesheet -------------------------------------------------------------

// FNV-1a, 64 bits: class names from the declarations, stable across renders and fragments.
std::string classNameFor(std::string_view block) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : block) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = "q";
    for (int i = 0; i < 10; ++i) {
        name += digits[hash % 36];
        hash /= 36;
    }
    return name;
}

struct StyleSheet {
    std::unordered_map<std::string, std::string> classes;  // block -> class
    std::string rules;

    const std::string& classFor(const std::string& block) {
        auto [found, added] = classes.try_emplace(block);
        if (added) {
            found->second = classNameFor(block);
            rules += '.' + found->second + '{' + block + '}';
        }
        return found->second;
    }
};

// ---- boxes ---------------------------------------------------------------------------------

// What a box is to the page, which decides where a padding may go and how a label reads.
enum class BoxRole {
    content,   // anything else
    graphic,   // a shape or symbol: labelled, it is an image
    control,   // <a>, <button>: a padding stays outside the click target; it names itself
    geometry,  // a divider draws relative to its own edges: never padded in place
};

// How far out from its content the box's own CSS box is taken. Each modifier goes into the box
// only while it would stand outside what is there already; otherwise it wraps the box first.
enum class BoxLayers {
    content,  // nothing around the content yet
    padded,   // a padding
    sized,    // a frame's bounds
    painted,  // a background (a padding or frame after it needs a box of its own)
};

// One HTML element under construction: the element being drawn starts as one box, and a modifier
// that needs a box of its own (a frame, most paddings) wraps the box so far in a new one.
struct Box {
    const char* tag = "div";
    std::string staticClasses;  // from the page stylesheet
    std::string decls;
    std::string nested;      // nested rules, after every declaration of the block
    std::string attributes;  // escaped, each with a leading space
    std::string inner;
    BoxRole role = BoxRole::content;
    BoxLayers layers = BoxLayers::content;
    std::optional<std::string> ariaLabel;

    // A padding goes into this box itself, around its content.
    [[nodiscard]] bool takesPadding() const {
        return layers == BoxLayers::content && (role == BoxRole::content || role == BoxRole::graphic);
    }
};

std::string serialize(Box& box, StyleSheet& sheet) {
    std::string out = "<";
    out += box.tag;
    std::string classes = box.staticClasses;
    if (!box.decls.empty() || !box.nested.empty()) {
        if (!classes.empty()) classes += ' ';
        classes += sheet.classFor(box.decls + box.nested);
    }
    if (!classes.empty()) out += " class=\"" + classes + "\"";
    out += box.attributes;
    // A labelled link is what its label says: what it shows is not read a second time, nor checked
    // against the label (its live parts are in its description, where a view puts them there).
    if (box.ariaLabel && std::string_view{box.tag} == "a" && box.inner.starts_with('<')) {
        auto end = box.inner.find_first_of(" >");
        if (end != std::string::npos) box.inner.insert(end, " aria-hidden=\"true\"");
    }
    if (box.ariaLabel) {
        if (box.role != BoxRole::control) out += box.role == BoxRole::graphic ? " role=\"img\"" : " role=\"group\"";
        out += " aria-label=\"";
        appendEscaped(out, *box.ariaLabel);
        out += '"';
    }
    out += '>';
    out += box.inner;
    out += "</";
    out += box.tag;
    out += '>';
    return out;
}

// ---- flexibility: which axes an element stretches along ------------------------------------

enum class Parent { vstack, hstack, zstack, wrapper };

struct Flex {
    bool horizontal = false;
    bool vertical = false;
    bool rigid = false;  // keeps its width in a row (fixed size, layout priority, fixed width)
};

// The children a container lays out: a transparent container's children take its place, each with
// the container's modifiers after its own.
struct LaidOut {
    std::vector<const Element*> children;
    std::deque<Element> copies;  // children that received a transparent container's modifiers
};

void collect(const Element& element, LaidOut& out) {
    for (const auto& child : element.children) {
        if (!isTransparent(child.node)) {
            out.children.push_back(&child);
            continue;
        }
        if (child.modifiers.empty()) {
            collect(child, out);
            continue;
        }
        LaidOut inner;
        collect(child, inner);
        for (const auto* grandchild : inner.children) {
            Element copy = *grandchild;
            copy.modifiers.insert(copy.modifiers.end(), child.modifiers.begin(), child.modifiers.end());
            out.copies.push_back(std::move(copy));
            out.children.push_back(&out.copies.back());
        }
    }
}

Flex flexOf(const Element& element, Parent parent);

// The flexibility of what a container lays out: stretchable along an axis when any child is, rigid
// when every child is.
Flex containerFlex(const Element& element, Parent childParent, bool isVStack) {
    LaidOut laidOut;
    collect(element, laidOut);
    Flex flex{false, false, !laidOut.children.empty()};
    for (const auto* child : laidOut.children) {
        auto childFlex = flexOf(*child, childParent);
        flex.horizontal |= childFlex.horizontal;
        flex.vertical |= childFlex.vertical;
        flex.rigid &= childFlex.rigid;
    }
    if (childParent == Parent::hstack || isVStack) flex.rigid = false;
    return flex;
}

Flex nodeFlex(const Element& element, Parent parent) {
    auto stacked = [&] { return containerFlex(element, Parent::zstack, false); };
    auto fills = [] { return Flex{true, true, false}; };
    return std::visit(Overload{
                          [&](const VStack&) { return containerFlex(element, Parent::vstack, true); },
                          [&](const HStack&) { return containerFlex(element, Parent::hstack, false); },
                          [&](const ZStack&) { return stacked(); },
                          [&](const Spacer&) {
                              if (parent == Parent::vstack) return Flex{false, true, false};
                              if (parent == Parent::hstack) return Flex{true, false, false};
                              return Flex{true, true, false};
                          },
                          [&](const Divider&) {
                              return parent == Parent::hstack ? Flex{false, true, true} : Flex{true, false, false};
                          },
                          [&](const ForEach&) { return stacked(); },
                          [&](const SizeReader&) { return fills(); },
                          [&](const Conditional&) { return stacked(); },
                          [&](const OptionalContent&) { return stacked(); },
                          [&](const Group&) { return stacked(); },
                          [](const Text&) { return Flex{}; },
                          [](const Image&) {
                              return Flex{false, false, true};
                          },
                          [](const Label&) { return Flex{}; },
                          [&](const Shape&) { return fills(); },
                          [&](const ColorView&) { return fills(); },
                          [&](const Link&) { return stacked(); },
                          [&](const IntentToggle&) {  // both looks have the same frames
                              return element.children.empty() ? Flex{}
                                                              : flexOf(element.children.front(), Parent::wrapper);
                          },
                      },
                      element.node);
}

// Only frames, fixed sizes and layout priorities change how an element stretches.
Flex applyModifier(Flex flex, const Modifier& modifier) {
    std::visit(Overload{
                   [&](const FixedFrame& fixed) {
                       if (fixed.width) flex.horizontal = false, flex.rigid = true;
                       if (fixed.height) flex.vertical = false;
                   },
                   [&](const FlexibleFrame& flexible) {
                       if (flexible.maxWidth) flex.horizontal = true, flex.rigid = false;
                       if (flexible.maxHeight) flex.vertical = true;
                   },
                   [&](const FixedSize& fixedSize) {
                       if (fixedSize.horizontal) flex.horizontal = false, flex.rigid = true;
                       if (fixedSize.vertical) flex.vertical = false;
                   },
                   [&](const LayoutPriority& priority) {
                       if (priority.value > 0) flex.rigid = true;
                   },
                   [](const FontModifier&) {},
                   [](const ForegroundStyle&) {},
                   [](const LineLimit&) {},
                   [](const MultilineTextAlignment&) {},
                   [](const NumericContentTransition&) {},
                   [](const Padding&) {},
                   [](const Background&) {},
                   [](const ContentShape&) {},
                   [](const AccessibilityLabel&) {},
                   [](const AccessibilityHeading&) {},
                   [](const AccessibilityList&) {},
                   [](const AccessibilityListItem&) {},
                   [](const AccessibilityAnnouncement&) {},
                   [](const AccessibilityPair&) {},
                   [](const InvalidatableContent&) {},
                   [](const WidgetAccentable&) {},
                   [](const ContainerBackground&) {},
                   [](const WidgetUrl&) {},
               },
               modifier);
    return flex;
}

Flex flexOf(const Element& element, Parent parent) {
    Flex flex = nodeFlex(element, parent);
    for (const auto& modifier : element.modifiers) flex = applyModifier(flex, modifier);
    return flex;
}

// How a box sits in its parent, from the parent's kind and the box's flexibility.
std::string placement(Parent parent, const Flex& flex, const Element* spacerOf) {
    double minLength = 0;
    bool isSpacer = false;
    if (spacerOf)
        if (auto* spacer = std::get_if<Spacer>(&spacerOf->node)) isSpacer = true, minLength = spacer->minLength;
    std::string out;
    switch (parent) {
    case Parent::vstack:
        if (isSpacer) return "flex:1 1 0;min-height:" + px(minLength) + ";";
        out += flex.vertical ? "flex:1 1 0;" : "flex:none;";
        out += flex.horizontal ? "align-self:stretch;min-width:0;" : "max-width:100%;min-width:0;";
        return out;
    case Parent::hstack:
    case Parent::wrapper:
        if (isSpacer) return "flex:1 1 0;min-width:" + px(minLength) + ";";
        out += flex.horizontal ? "flex:1 1 0;min-width:0;" : flex.rigid ? "flex:none;" : "flex:0 1 auto;min-width:0;";
        if (flex.vertical) out += "align-self:stretch;";
        return out;
    case Parent::zstack:
        out += "grid-area:1/1;min-width:0;";
        if (flex.horizontal) out += "justify-self:stretch;";
        if (flex.vertical) out += "align-self:stretch;";
        return out;
    }
    return out;
}

// ---- the walk ------------------------------------------------------------------------------

[[nodiscard]] bool opensAsLink(std::string_view url, const WidgetIdentity& identity) {
    return !identity.linkScheme.empty() && url.starts_with(identity.linkScheme);
}

using TextEnv = TextStyle;

// Element ids that tie a control to the text describing it. The nth control and the nth text of
// one key share an id; ids are a hash of the key (any text) under the fragment's own prefix, so
// several widgets on one page never share one.
struct PairIds {
    std::string prefix;
    std::unordered_map<std::string, int> seen[2];

    std::string idFor(const AccessibilityPair& pair) {
        int n = seen[pair.role == AccessibilityPairRole::described ? 0 : 1][pair.key]++;
        return prefix + classNameFor(pair.key) + (n > 0 ? "-" + std::to_string(n) : std::string{});
    }
};

struct Renderer {
    StyleSheet& sheet;
    const WidgetIdentity& identity;
    const FragmentOptions& options;
    std::span<const Intent> togglesOn;
    std::vector<ToggleBinding> toggles;
    PairIds pairIds;

    bool toggleIsOn(const IntentToggle& toggle) const {
        if (!options.liveToggles) return false;
        if (toggle.isOn) return true;
        return std::find(togglesOn.begin(), togglesOn.end(), toggle.intent) != togglesOn.end();
    }

    bool containsToggleOn(const Element& element) const {
        if (auto* toggle = std::get_if<IntentToggle>(&element.node); toggle && toggleIsOn(*toggle)) return true;
        for (const auto& child : element.children)
            if (containsToggleOn(child)) return true;
        return false;
    }

    std::string render(const Element& element, Parent parent, TextEnv env);
    Box baseBox(const Element& element, Parent parent, const TextEnv& env);
    std::string children(const Element& element, Parent childParent, const TextEnv& env);
    std::string textBox(const Text& text, const TextEnv& env, Box& box);
    void toggleBox(const Element& element, const IntentToggle& toggle, const TextEnv& env, Box& box);
    void addBackground(Box& box, const Background& background, const Flex& flex, const TextEnv& env);
};

std::string textDecls(const TextEnv& env) { return textLimitDecls(env.lineLimit); }

std::string Renderer::children(const Element& element, Parent childParent, const TextEnv& env) {
    LaidOut laidOut;
    collect(element, laidOut);
    std::string out;
    for (const auto* child : laidOut.children) out += render(*child, childParent, env);
    return out;
}

void fillSymbolBox(Box& box, const std::string& name, const TextEnv& env) {
    box.tag = "span";
    box.decls = "display:inline-flex;align-items:center;justify-content:center;width:1em;height:" +
                px(lineHeight(env.font.size)) + ";";
    box.attributes = " data-symbol=\"";
    appendEscaped(box.attributes, name);
    box.attributes += '"';
    box.inner = symbolSvg(name, env.font.weight);
}

Box Renderer::baseBox(const Element& element, Parent parent, const TextEnv& env) {
    Box box;
    auto stack = [&](std::string decls, Parent childParent) {
        box.decls = std::move(decls);
        box.inner = children(element, childParent, env);
    };
    // Reached outside a stack, a transparent container's children overlap like an overlay stack's.
    auto transparent = [&] { stack("display:grid;place-items:center;", Parent::zstack); };
    std::visit(Overload{
                   [&](const VStack& v) {
                       stack(std::string{"display:flex;flex-direction:column;align-items:"} + flexAlign(v.alignment) +
                                 ";gap:" + px(v.spacing.value_or(defaultStackSpacing)) + ";",
                             Parent::vstack);
                   },
                   [&](const HStack& h) {
                       stack(std::string{"display:flex;flex-direction:row;align-items:"} + flexAlign(h.alignment) +
                                 ";gap:" + px(h.spacing.value_or(defaultStackSpacing)) + ";",
                             Parent::hstack);
                   },
                   [&](const ZStack& z) {
                       stack(std::string{"display:grid;justify-items:"} + gridAlign(z.alignment.horizontal) +
                                 ";align-items:" + flexAlign(z.alignment.vertical) + ";",
                             Parent::zstack);
                   },
                   [&](const Spacer&) { box.staticClasses = "qw-spacer"; },
                   [&](const Divider&) {
                       box.staticClasses =
                           parent == Parent::hstack ? "qw-divider qw-divider-v" : "qw-divider qw-divider-h";
                       box.role = BoxRole::geometry;
                   },
                   [&](const ForEach&) { transparent(); },
                   [&](const SizeReader& reader) {
                       box.attributes = " data-offered-width=\"";
                       appendNumber(box.attributes, reader.offered.width);
                       box.attributes += "\" data-offered-height=\"";
                       appendNumber(box.attributes, reader.offered.height);
                       box.attributes += "\" data-size-reader=\"\"";
                       stack("display:flex;justify-content:flex-start;align-items:flex-start;", Parent::wrapper);
                   },
                   [&](const Conditional&) { transparent(); },
                   [&](const OptionalContent&) { transparent(); },
                   [&](const Group&) { transparent(); },
                   [&](const Text& text) { box.inner = textBox(text, env, box); },
                   [&](const Image& image) {
                       fillSymbolBox(box, image.systemName, env);
                       box.role = BoxRole::graphic;
                   },
                   [&](const Label& labelNode) {
                       box.tag = "span";
                       box.decls = "display:flex;align-items:center;gap:" + px(labelSpacing) + ";";
                       Box title;
                       title.tag = "span";
                       title.decls = "flex:0 1 auto;min-width:0;" + textDecls(env);
                       title.inner = escaped(labelNode.title);
                       Box symbol;
                       fillSymbolBox(symbol, labelNode.systemImage, env);
                       symbol.decls += "flex:none;";
                       box.inner = serialize(symbol, sheet) + serialize(title, sheet);
                   },
                   [&](const Shape& shape) {
                       if (shape.paint == ShapePaint::fill)
                           box.decls = "background:" + cssStyle(shape.style) + ";";
                       else
                           box.decls = "border:" + px(shape.lineWidth) + " solid " + cssStyle(shape.style) + ";";
                       box.decls += cornerDecls(shape, box.nested);
                       box.layers = BoxLayers::painted;
                       box.role = BoxRole::graphic;
                   },
                   [&](const ColorView& color) {
                       box.decls = "background:" + cssColor(color.color) + ";";
                       box.layers = BoxLayers::painted;
                   },
                   [&](const Link& linkNode) {
                       if (opensAsLink(linkNode.destination, identity)) {
                           box.tag = "a";
                           box.staticClasses = "qw-link";
                           box.attributes = " href=\"";
                           appendEscaped(box.attributes, linkNode.destination);
                           box.attributes += '"';
                           box.role = BoxRole::control;
                       }
                       stack("display:flex;align-items:center;justify-content:center;", Parent::wrapper);
                   },
                   [&](const IntentToggle& toggle) { toggleBox(element, toggle, env, box); },
               },
               element.node);
    return box;
}

// A live toggle is a button with both looks' frames, showing the look of its state; in a picture
// it is its off look as plain content.
void Renderer::toggleBox(const Element& element, const IntentToggle& toggle, const TextEnv& env, Box& box) {
    box.decls = "display:flex;align-items:center;justify-content:center;";
    if (!options.liveToggles) {
        if (!element.children.empty()) box.inner = render(element.children[0], Parent::wrapper, env);
        return;
    }
    bool on = toggleIsOn(toggle);
    int index = int(toggles.size());
    toggles.push_back(ToggleBinding{index, toggle.intent});
    box.tag = "button";
    box.staticClasses = "qw-toggle";
    box.attributes = " type=\"button\" data-toggle-index=\"" + std::to_string(index) + "\" aria-pressed=\"" +
                     (on ? "true" : "false") + "\"";
    box.ariaLabel = toggle.label;
    box.role = BoxRole::control;
    std::size_t look = on ? 1 : 0;
    if (look < element.children.size()) box.inner = render(element.children[look], Parent::wrapper, env);
}

std::string Renderer::textBox(const Text& text, const TextEnv& env, Box& box) {
    box.tag = "span";
    box.decls = "display:block;min-width:0;" + textDecls(env);
    if (text.kind != TextKind::timer) return escaped(text.string);
    double since = text.since ? text.since->seconds : options.now.seconds;
    box.attributes = " data-timer-since=\"";
    appendNumber(box.attributes, std::round(unixFromInstant(Instant{since}) * 1000));
    box.attributes += '"';
    return elapsedTimerText(options.now - Instant{since});
}

// A background that is one plain filled shape or colour paints the box itself.
[[nodiscard]] std::optional<std::string> simpleBackground(const Element& view, std::string& nested) {
    if (!view.modifiers.empty() || !view.children.empty()) return std::nullopt;
    if (auto* color = std::get_if<ColorView>(&view.node)) return "background:" + cssColor(color->color) + ";";
    auto* shape = std::get_if<Shape>(&view.node);
    if (!shape || shape->paint != ShapePaint::fill) return std::nullopt;
    return "background:" + cssStyle(shape->style) + ";" + cornerDecls(*shape, nested);
}

Box wrap(Box inner, const Flex& innerFlex, StyleSheet& sheet) {
    inner.decls += placement(Parent::wrapper, innerFlex, nullptr);
    Box outer;
    outer.inner = serialize(inner, sheet);
    return outer;
}

// Whether the modifier at `index` is the first of its kind: of two text styles of one kind, the
// inner one (earlier in the list) is the one that shows.
[[nodiscard]] bool firstOfItsKind(const std::vector<Modifier>& modifiers, std::size_t index) {
    for (std::size_t i = 0; i < index; ++i)
        if (modifiers[i].index() == modifiers[index].index()) return false;
    return true;
}

std::string Renderer::render(const Element& element, Parent parent, TextEnv env) {
    env = textStyleOf(element, env);
    Box box = baseBox(element, parent, env);
    Flex flex = nodeFlex(element, parent);
    for (std::size_t i = 0; i < element.modifiers.size(); ++i) {
        const Modifier& modifier = element.modifiers[i];
        // Text styles are inherited: the first of each kind goes on the box it meets.
        auto textStyle = [&](const std::string& decls) {
            if (firstOfItsKind(element.modifiers, i)) box.decls += decls;
        };
        auto frame = [&](const std::string& decls) {
            box = wrap(std::move(box), flex, sheet);
            box.decls = decls;
            box.layers = BoxLayers::sized;
        };
        std::visit(Overload{
                       [&](const FontModifier& font) { textStyle(cssFont(font.font)); },
                       [&](const ForegroundStyle& style) { textStyle("color:" + cssStyle(style.style) + ";"); },
                       [&](const MultilineTextAlignment& alignment) { textStyle(textAlignDecls(alignment.alignment)); },
                       [](const LineLimit&) {},  // in the text style the children are drawn with
                       [](const FixedSize&) {},  // in the flexibility
                       [](const LayoutPriority&) {},
                       [&](const NumericContentTransition& transition) {
                           box.attributes += transition.countsDown ? " data-numeric-transition=\"down\""
                                                                   : " data-numeric-transition=\"up\"";
                       },
                       [&](const Padding& padding) {
                           if (!box.takesPadding()) box = wrap(std::move(box), flex, sheet);
                           box.decls += paddingDecls(padding);
                           box.layers = BoxLayers::padded;
                       },
                       [&](const FixedFrame& fixed) { frame(frameDecls(fixed)); },
                       [&](const FlexibleFrame& flexible) { frame(frameDecls(flexible)); },
                       [&](const Background& background) { addBackground(box, background, flex, env); },
                       [](const ContentShape&) {},  // a link's or toggle's box is its whole frame already
                       [&](const AccessibilityLabel& accessibility) { box.ariaLabel = accessibility.label; },
                       [&](const AccessibilityHeading& heading) {
                           static constexpr const char* headings[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
                           box.tag = headings[std::clamp(options.headingLevel + heading.level - 1, 1, 6) - 1];
                       },
                       [&](const AccessibilityList&) {
                           if (std::string_view{box.tag} != "div") box = wrap(std::move(box), flex, sheet);
                           box.tag = "ul";
                           box.staticClasses += box.staticClasses.empty() ? "qw-list" : " qw-list";
                           box.attributes += " role=\"list\"";  // kept where a list's look is unstyled
                       },
                       [&](const AccessibilityListItem&) {
                           // A control or heading keeps its own role inside the item.
                           if (std::string_view{box.tag} != "div") box = wrap(std::move(box), flex, sheet);
                           box.tag = "li";
                       },
                       [&](const AccessibilityAnnouncement& announcement) {
                           box.attributes += " data-announce-key=\"";
                           appendEscaped(box.attributes, announcement.key);
                           box.attributes += "\" data-announce=\"";
                           appendEscaped(box.attributes, announcement.message);
                           box.attributes += '"';
                       },
                       [&](const AccessibilityPair& pair) {
                           bool described = pair.role == AccessibilityPairRole::described;
                           box.attributes += described ? " aria-describedby=\"" : " id=\"";
                           box.attributes += pairIds.idFor(pair) + '"';
                       },
                       [&](const InvalidatableContent&) {
                           if (containsToggleOn(element)) {
                               box.staticClasses += box.staticClasses.empty() ? "qw-pending" : " qw-pending";
                               box.attributes += " aria-busy=\"true\"";
                           }
                       },
                       [&](const WidgetAccentable&) { box.attributes += " data-accentable=\"\""; },
                       [](const ContainerBackground&) {},  // the widget's box (findWidgetModifiers)
                       [](const WidgetUrl&) {},
                   },
                   modifier);
        flex = applyModifier(flex, modifier);
    }
    box.decls += placement(parent, flex, &element);
    return serialize(box, sheet);
}

// A background that is one plain filled shape or colour paints the box itself, unless it is
// painted already; any other view stands behind the box in one grid cell.
void Renderer::addBackground(Box& box, const Background& background, const Flex& flex, const TextEnv& env) {
    if (!background.content) return;
    std::string nested;
    auto simple = simpleBackground(*background.content, nested);
    if (simple && box.layers != BoxLayers::painted && box.nested.empty()) {
        box.nested = nested;
        box.decls += *simple;
        box.layers = BoxLayers::painted;
        return;
    }
    box.decls += placement(Parent::zstack, flex, nullptr) + "z-index:1;";
    std::string content = serialize(box, sheet);
    Box layered;
    layered.decls = "display:grid;place-items:center;";
    layered.inner = render(*background.content, Parent::zstack, env) + content;
    layered.layers = BoxLayers::painted;
    box = std::move(layered);
}

// The widget URL and the container background belong to the widget's box, wherever the tree
// declares them; the first declaration wins.
void findWidgetModifiers(const Element& element, std::optional<std::string>& url, bool& background) {
    for (const auto& modifier : element.modifiers) {
        if (auto* widgetUrl = std::get_if<WidgetUrl>(&modifier); widgetUrl && !url) url = widgetUrl->url;
        if (std::holds_alternative<ContainerBackground>(modifier)) background = true;
    }
    for (const auto& child : element.children) findWidgetModifiers(child, url, background);
}

}  // namespace

HtmlFragment renderWidgetFragment(const Element& root, const WidgetIdentity& identity, WidgetFamily family,
                                  const FragmentOptions& options, std::span<const Intent> togglesOn) {
    StyleSheet sheet;
    Renderer renderer{sheet,     identity, options,
                      togglesOn, {},       PairIds{"qw-" + std::string{familyName(family)} + "-", {}}};
    std::string content = renderer.render(root, Parent::wrapper, TextEnv{});

    std::optional<std::string> url;
    bool hasBackground = false;
    findWidgetModifiers(root, url, hasBackground);

    auto size = familySize(family);
    Box widget;
    widget.staticClasses = hasBackground ? "qw-widget qw-background" : "qw-widget";
    widget.decls = "width:" + px(size.width) + ";height:" + px(size.height) + ";";
    widget.attributes = std::string{" data-family=\""} + std::string{familyName(family)} + "\" data-kind=\"";
    appendEscaped(widget.attributes, identity.kind);
    widget.attributes += '"';
    auto dataAttribute = [&](const char* name, const std::string& value) {
        if (value.empty()) return;
        widget.attributes += std::string{" "} + name + "=\"";
        appendEscaped(widget.attributes, value);
        widget.attributes += '"';
    };
    dataAttribute("data-time-locale", options.timeLocale);
    dataAttribute("data-time-zone", options.timeZone);

    Box margins;
    margins.staticClasses = "qw-content";
    margins.decls = "inset:" + px(widgetContentMargin) + ";";
    margins.inner = std::move(content);

    std::string widgetLink;
    if (url && opensAsLink(*url, identity)) {
        widgetLink = "<a class=\"qw-widget-url\" href=\"";
        appendEscaped(widgetLink, *url);
        widgetLink += "\" aria-label=\"";
        appendEscaped(widgetLink, identity.displayName);
        widgetLink += "\"></a>";
        widget.attributes += " data-widget-url=\"";
        appendEscaped(widget.attributes, *url);
        widget.attributes += '"';
    }
    std::string body = widgetLink + serialize(margins, sheet);
    std::string widgetClass = sheet.classFor(widget.decls);

    std::string style = "<style";
    if (!options.cspNonce.empty()) {
        style += " nonce=\"";
        appendEscaped(style, options.cspNonce);
        style += '"';
    }
    style += '>' + sheet.rules + "</style>";

    HtmlFragment fragment;
    fragment.html = "<div class=\"" + widget.staticClasses + ' ' + widgetClass + '"' + widget.attributes + '>' + style +
                    body + "</div>";
    fragment.toggles = std::move(renderer.toggles);
    return fragment;
}

}  // namespace ui
