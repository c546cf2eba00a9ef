/*
 * Turns a view tree into JSON, one object per element. For each element treeJson takes the object
 * nodeJson builds from the node, then adds the modifiers and the children, calling itself for each
 * child. A background modifier holds a tree of its own, so modifierJson calls treeJson too, and
 * the recursion runs through modifiers as well as children. The JSON type keeps keys in insertion
 * order, so the order of the assignments below is the order of the printed keys.
 */
#include "widget/presentation/tree-json.h"

#include <cmath>

namespace ui {

using Json = nlohmann::ordered_json;

namespace {

// Joins several lambdas into one callable for std::visit, which picks the one whose parameter
// matches the alternative held. There is no catch-all lambda in the visits below, so a variant
// alternative that no lambda accepts stops the build instead of being dropped from the output.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Lets Overload{...} take its base classes from the lambdas passed to it, whose types cannot be
// spelled out.
template <class... F>
Overload(F...) -> Overload<F...>;

Json length(double value) {
    // JSON has no number for infinity, and the library would print one as null, which would look
    // the same as an absent length.
    if (std::isinf(value)) return "infinity";
    return value;
}
// An absent length stays in the output as null, so the key is present either way. The dereferenced
// value is a plain double and goes to the overload above.
Json length(const std::optional<double>& value) { return value ? length(*value) : Json(nullptr); }

const char* name(HorizontalAlignment a) {
    switch (a) {
        case HorizontalAlignment::leading: return "leading";
        case HorizontalAlignment::center: return "center";
        case HorizontalAlignment::trailing: return "trailing";
    }
    // Reached only by a value outside the enumerators. Without a default case in the switch,
    // compilers can warn when a new enumerator has no name; the other switches here work the same
    // way.
    return "center";
}
const char* name(VerticalAlignment a) {
    switch (a) {
        case VerticalAlignment::top: return "top";
        case VerticalAlignment::center: return "center";
        case VerticalAlignment::bottom: return "bottom";
    }
    return "center";
}
// Joins the two axes into one name and leaves out a centred axis: top with center gives "top",
// center with leading gives "leading", and center on both gives "center" from the first test. Only
// when neither axis is centred are both parts used, so top with leading gives "topLeading".
std::string name(Alignment a) {
    if (a.vertical == VerticalAlignment::center) return name(a.horizontal);
    if (a.horizontal == HorizontalAlignment::center) return name(a.vertical);
    std::string out = name(a.vertical);
    std::string h = name(a.horizontal);
    // Upper-cases the first letter by ASCII offset, 'l' to 'L' or 't' to 'T'. This relies on the
    // horizontal names starting with a lowercase letter.
    h[0] = char(h[0] - 'a' + 'A');
    return out + h;
}
const char* name(TextAlignment a) {
    switch (a) {
        case TextAlignment::leading: return "leading";
        case TextAlignment::center: return "center";
        case TextAlignment::trailing: return "trailing";
    }
    return "leading";
}
const char* name(NamedColor c) {
    switch (c) {
        case NamedColor::red: return "red";
        case NamedColor::orange: return "orange";
        case NamedColor::white: return "white";
        case NamedColor::clear: return "clear";
        case NamedColor::primary: return "primary";
        case NamedColor::secondary: return "secondary";
    }
    return "primary";
}
const char* name(FontWeight w) {
    switch (w) {
        case FontWeight::regular: return "regular";
        case FontWeight::medium: return "medium";
        case FontWeight::semibold: return "semibold";
        case FontWeight::bold: return "bold";
        case FontWeight::heavy: return "heavy";
    }
    return "regular";
}
const char* name(ShapeKind s) {
    switch (s) {
        case ShapeKind::circle: return "circle";
        case ShapeKind::capsule: return "capsule";
        case ShapeKind::roundedRectangle: return "roundedRectangle";
        case ShapeKind::rectangle: return "rectangle";
    }
    return "rectangle";
}
const char* name(TextKind k) {
    switch (k) {
        case TextKind::verbatim: return "verbatim";
        case TextKind::interpolated: return "interpolated";
        case TextKind::timer: return "timer";
    }
    return "verbatim";
}

// Writes either "srgb", an array of red, green, blue and opacity in that order, or "named". The
// array's fourth number is the colour's own opacity; the separate factor has its own key.
Json colorJson(const Color& color) {
    Json out = Json::object();
    if (auto* srgb = std::get_if<Srgb>(&color.value))
        out["srgb"] = Json::array({srgb->red, srgb->green, srgb->blue, srgb->opacity});
    else
        out["named"] = name(std::get<NamedColor>(color.value));
    // The factor is written only when it differs from 1, so a reader has to take a missing
    // "opacity" as 1.
    if (color.opacityFactor != 1) out["opacity"] = color.opacityFactor;
    return out;
}

// A colour style has the same form as any other colour, while a hierarchy level has the single key
// "hierarchy". A reader tells the two apart by the keys, since no type is written.
Json styleJson(const ShapeStyle& style) {
    if (auto* color = std::get_if<Color>(&style)) return colorJson(*color);
    Json out = Json::object();
    out["hierarchy"] = std::get<HierarchyLevel>(style) == HierarchyLevel::primary ? "primary" : "secondary";
    return out;
}

// Writes "type" first and then only the fields the node itself holds. Containers do not list their
// content here; treeJson adds it from the element's children.
Json nodeJson(const Node& node) {
    Json out = Json::object();
    std::visit(Overload{
                   [&](const VStack& v) {
                       out["type"] = "vstack";
                       out["alignment"] = name(v.alignment);
                       out["spacing"] = length(v.spacing);
                   },
                   [&](const HStack& h) {
                       out["type"] = "hstack";
                       out["alignment"] = name(h.alignment);
                       out["spacing"] = length(h.spacing);
                   },
                   [&](const ZStack& z) {
                       out["type"] = "zstack";
                       out["alignment"] = name(z.alignment);
                   },
                   [&](const Spacer& s) {
                       out["type"] = "spacer";
                       out["minLength"] = length(s.minLength);
                   },
                   [&](const Divider&) { out["type"] = "divider"; },
                   [&](const ForEach& f) {
                       out["type"] = "forEach";
                       out["ids"] = f.ids;
                   },
                   [&](const SizeReader& r) {
                       out["type"] = "sizeReader";
                       // An unbounded offer comes out as the text "infinity", so a reader must
                       // accept a string here as well as a number.
                       out["width"] = length(r.offered.width);
                       out["height"] = length(r.offered.height);
                   },
                   [&](const Conditional& c) {
                       out["type"] = "conditional";
                       out["branch"] = c.isTrue ? "then" : "else";
                   },
                   [&](const OptionalContent&) { out["type"] = "optional"; },
                   [&](const Group&) { out["type"] = "group"; },
                   [&](const Text& t) {
                       out["type"] = "text";
                       out["kind"] = name(t.kind);
                       // A timer writes the moment it counts from, or null, and has no "text" key,
                       // so a reader must look at "kind" first. Both arms of the choice are
                       // wrapped in Json because a number and nullptr share no common type.
                       if (t.kind == TextKind::timer)
                           out["since"] = t.since ? Json(t.since->seconds) : Json(nullptr);
                       else
                           out["text"] = t.string;
                   },
                   [&](const Image& i) {
                       out["type"] = "image";
                       out["systemName"] = i.systemName;
                   },
                   [&](const Label& l) {
                       out["type"] = "label";
                       out["title"] = l.title;
                       out["systemImage"] = l.systemImage;
                   },
                   [&](const Shape& s) {
                       out["type"] = "shape";
                       out["shape"] = name(s.kind);
                       // The corner fields appear for rounded rectangles only; the other shapes
                       // leave the keys out instead of writing values that mean nothing for them.
                       if (s.kind == ShapeKind::roundedRectangle) {
                           out["cornerRadius"] = s.cornerRadius;
                           out["continuous"] = s.continuousCorners;
                       }
                       out["paint"] = s.paint == ShapePaint::fill ? "fill" : "strokeBorder";
                       out["style"] = styleJson(s.style);
                       // A filled shape has no "lineWidth" key, as the width matters only to a
                       // border.
                       if (s.paint == ShapePaint::strokeBorder) out["lineWidth"] = s.lineWidth;
                   },
                   [&](const ColorView& c) {
                       out["type"] = "color";
                       out["color"] = colorJson(c.color);
                   },
                   [&](const Link& l) {
                       out["type"] = "link";
                       out["destination"] = l.destination;
                   },
                   [&](const IntentToggle& t) {
                       out["type"] = "intentToggle";
                       // The library makes an object from a braced list when each entry is a pair
                       // starting with a string; an entry of another form would turn the whole
                       // value into an array.
                       out["intent"] = Json{{"type", "CompleteTaskIntent"},
                                            {"taskId", t.intent.taskId},
                                            {"columnId", t.intent.columnId}};
                       out["isOn"] = t.isOn;
                       out["label"] = t.label;
                       out["labelHidden"] = t.labelHidden;
                   },
               },
               node);
    return out;
}

// Writes a single modifier in the same form as a node, "type" first. For a background it calls
// treeJson, which is defined further down, so that function's declaration has to be visible before
// this point.
Json modifierJson(const Modifier& modifier) {
    Json out = Json::object();
    std::visit(Overload{
                   [&](const FontModifier& f) {
                       out["type"] = "font";
                       out["size"] = f.font.size;
                       out["weight"] = name(f.font.weight);
                       out["design"] = f.font.design == FontDesign::rounded ? "rounded" : "standard";
                       out["monospacedDigit"] = f.font.monospacedDigit;
                   },
                   [&](const ForegroundStyle& f) {
                       out["type"] = "foregroundStyle";
                       out["style"] = styleJson(f.style);
                   },
                   [&](const LineLimit& l) {
                       out["type"] = "lineLimit";
                       out["lines"] = l.lines;
                   },
                   [&](const FixedSize& f) {
                       out["type"] = "fixedSize";
                       out["horizontal"] = f.horizontal;
                       out["vertical"] = f.vertical;
                   },
                   [&](const LayoutPriority& p) {
                       out["type"] = "layoutPriority";
                       out["value"] = p.value;
                   },
                   [&](const MultilineTextAlignment& m) {
                       out["type"] = "multilineTextAlignment";
                       out["alignment"] = name(m.alignment);
                   },
                   [&](const NumericContentTransition& n) {
                       out["type"] = "numericContentTransition";
                       out["countsDown"] = n.countsDown;
                   },
                   [&](const Padding& p) {
                       out["type"] = "padding";
                       Json edgeNames = Json::array();
                       // Edges are listed in this fixed order however the set was built, so equal
                       // sets print alike: trailing and top give ["top", "trailing"]. The first
                       // entry spells out std::pair to fix the element type for the bare braces
                       // after it.
                       for (auto [edge, edgeName] : {std::pair{Edge::top, "top"}, {Edge::leading, "leading"},
                                                     {Edge::bottom, "bottom"}, {Edge::trailing, "trailing"}})
                           if (p.edges.contains(edge)) edgeNames.push_back(edgeName);
                       out["edges"] = edgeNames;
                       out["length"] = p.length;
                   },
                   [&](const FixedFrame& f) {
                       out["type"] = "frame";
                       out["width"] = length(f.width);
                       out["height"] = length(f.height);
                       out["alignment"] = name(f.alignment);
                   },
                   [&](const FlexibleFrame& f) {
                       // All six bounds are written even when unset, as null, which keeps an unset
                       // maximum apart from an infinite one, written as "infinity".
                       out["type"] = "flexibleFrame";
                       out["minWidth"] = length(f.minWidth);
                       out["idealWidth"] = length(f.idealWidth);
                       out["maxWidth"] = length(f.maxWidth);
                       out["minHeight"] = length(f.minHeight);
                       out["idealHeight"] = length(f.idealHeight);
                       out["maxHeight"] = length(f.maxHeight);
                       out["alignment"] = name(f.alignment);
                   },
                   [&](const Background& b) {
                       out["type"] = "background";
                       out["alignment"] = name(b.alignment);
                       // The content is a whole tree with its own modifiers and children, nested
                       // under this key; a background without content gives null.
                       out["content"] = b.content ? treeJson(*b.content) : Json(nullptr);
                   },
                   [&](const ContentShape& c) {
                       out["type"] = "contentShape";
                       out["shape"] = name(c.shape);
                   },
                   [&](const AccessibilityLabel& a) {
                       out["type"] = "accessibilityLabel";
                       out["label"] = a.label;
                   },
                   [&](const InvalidatableContent&) { out["type"] = "invalidatableContent"; },
                   [&](const WidgetAccentable&) { out["type"] = "widgetAccentable"; },
                   [&](const ContainerBackground&) { out["type"] = "containerBackground"; },
                   [&](const WidgetUrl& w) {
                       out["type"] = "widgetURL";
                       out["url"] = w.url;
                   },
               },
               modifier);
    return out;
}

}  // namespace

// Key order is the node's fields, then "modifiers", then "children". Empty lists are left out, so
// a divider with neither prints as just {"type":"divider"}. The call depth grows with the depth of
// the tree.
Json treeJson(const Element& element) {
    Json out = nodeJson(element.node);
    if (!element.modifiers.empty()) {
        Json modifiers = Json::array();
        // An array keeps the modifiers in their stored order and lets the same type appear twice,
        // which an object keyed by type could not do.
        for (const auto& modifier : element.modifiers) modifiers.push_back(modifierJson(modifier));
        out["modifiers"] = std::move(modifiers);
    }
    if (!element.children.empty()) {
        Json children = Json::array();
        for (const auto& child : element.children) children.push_back(treeJson(child));
        out["children"] = std::move(children);
    }
    return out;
}

// Text that is not valid UTF-8 gets replacement characters; the library's default handling would
// throw instead. The false leaves non-ASCII characters unescaped. A negative indent prints
// everything on one line.
std::string treeJsonText(const Element& element, int indent) {
    return treeJson(element).dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ui
