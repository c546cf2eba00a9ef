/*
 * Turns a view tree into compact JSON text by walking it depth first. writeElement opens an
 * object, lets writeNode add the members of the node's kind, and then adds the modifiers and
 * children, calling itself for each child. The functions share one Writer, which collects the text
 * and decides where commas go, so they have to open, fill and close in strict nesting. The names
 * and their order are the output format, and changing either changes the text for the same tree.
 */
#include "widget/presentation/toolkit/tree-json.h"

#include <cmath>

#include "common/json-text.h"
#include "widget/presentation/toolkit/overload.h"

namespace ui {

namespace {

// A compact JSON writer: members in the order written, numbers in their shortest exact form,
// strings as valid UTF-8 (each ill-formed part becomes U+FFFD).
struct Writer {
    std::string out;
    // One entry belongs to each open level, plus a temporary one between a key and its value. For
    // {"a":1,"b":2} the entry of the object turns true at "a", so the key "b" puts a comma in
    // front of itself.
    std::vector<bool> started;  // per open object or array: has a member already

    // Outside every bracket the stack is empty and nothing is written, which is the case for the
    // root value.
    void separator() {
        if (!started.empty()) {
            if (started.back()) out += ',';
            started.back() = true;
        }
    }
    void open(char bracket) {
        separator();
        out += bracket;
        started.push_back(false);
    }
    // Has to pair with an earlier begin call, since pop_back on an empty vector is undefined
    // behaviour.
    void close(char bracket) {
        out += bracket;
        started.pop_back();
    }
    // The member name; the value written next needs no separator of its own.
    void key(std::string_view name) {
        separator();
        appendString(name);
        out += ':';
        started.push_back(false);  // absorbs the value's separator
        pendingKey = true;
    }
    // Each value passes through here before it writes anything. After a key the temporary entry is
    // removed and no comma is written; in an array the value handles its own comma. Text added to
    // out without this call would leave the stack out of step.
    void beforeValue() {
        if (pendingKey) {
            started.pop_back();
            pendingKey = false;
        } else {
            separator();
        }
    }
    void value(std::string_view text) {
        beforeValue();
        appendString(text);
    }
    // Needed for string literals: without this overload a pointer would convert to bool in
    // preference to string_view, and "text" would be written as true.
    void value(const char* text) { value(std::string_view{text}); }
    void value(const std::string& text) { value(std::string_view{text}); }
    void value(bool flag) {
        beforeValue();
        out += flag ? "true" : "false";
    }
    // Without this overload an int would be ambiguous between bool and double. A 32-bit int fits
    // into a double exactly.
    void value(int number) { value(double(number)); }
    void value(double number) {
        beforeValue();
        // JSON has no number for infinity, so a string takes its place. Either sign gives the same
        // word.
        if (std::isinf(number)) {
            appendString("infinity");
            return;
        }
        if (!appendJsonNumber(out, number)) out += "null";  // NaN
    }
    void null() {
        beforeValue();
        out += "null";
    }
    // An absent value is written as null instead of being left out, so the member is present in
    // both cases.
    void length(const std::optional<double>& number) {
        if (number)
            value(*number);
        else
            null();
    }
    // The entry left by a key has to go before the entry of the new object is pushed; in the other
    // order beforeValue would remove the wrong one.
    void beginObject() {
        beforeValue();
        out += '{';
        started.push_back(false);
    }
    void endObject() { close('}'); }
    void beginArray() {
        beforeValue();
        out += '[';
        started.push_back(false);
    }
    void endArray() { close(']'); }

    // Writes the quoted and escaped text without touching commas, so that key and value can both
    // build on it after settling the separator themselves.
    void appendString(std::string_view text) { appendJsonString(out, text); }

    // True from key() until the next value begins. Each key therefore needs exactly one value,
    // which may be null, an object or an array.
    bool pendingKey = false;
};

// The overloads of name are told apart by their enum types, and the words they return go into the
// output. The return after the switch gives a default for a value that is none of the enumerators.
const char* name(HorizontalAlignment a) {
    switch (a) {
    case HorizontalAlignment::leading:
        return "leading";
    case HorizontalAlignment::center:
        return "center";
    case HorizontalAlignment::trailing:
        return "trailing";
    }
    return "center";
}
const char* name(VerticalAlignment a) {
    switch (a) {
    case VerticalAlignment::top:
        return "top";
    case VerticalAlignment::center:
        return "center";
    case VerticalAlignment::bottom:
        return "bottom";
    }
    return "center";
}
// A centred direction is left out: top with center is "top", center with leading is "leading", and
// center in both is "center". Otherwise the two words are joined, so top and leading give
// "topLeading".
std::string name(Alignment a) {
    if (a.vertical == VerticalAlignment::center) return name(a.horizontal);
    if (a.horizontal == HorizontalAlignment::center) return name(a.vertical);
    std::string out = name(a.vertical);
    std::string h = name(a.horizontal);
    // Makes the first letter a capital by its distance from 'a', which relies on the horizontal
    // names starting with a lowercase ASCII letter.
    h[0] = char(h[0] - 'a' + 'A');
    return out + h;
}
const char* name(TextAlignment a) {
    switch (a) {
    case TextAlignment::leading:
        return "leading";
    case TextAlignment::center:
        return "center";
    case TextAlignment::trailing:
        return "trailing";
    }
    return "leading";
}
const char* name(NamedColor c) {
    switch (c) {
    case NamedColor::red:
        return "red";
    case NamedColor::orange:
        return "orange";
    case NamedColor::white:
        return "white";
    case NamedColor::clear:
        return "clear";
    case NamedColor::primary:
        return "primary";
    case NamedColor::secondary:
        return "secondary";
    }
    return "primary";
}
const char* name(FontWeight w) {
    switch (w) {
    case FontWeight::regular:
        return "regular";
    case FontWeight::medium:
        return "medium";
    case FontWeight::semibold:
        return "semibold";
    case FontWeight::bold:
        return "bold";
    case FontWeight::heavy:
        return "heavy";
    }
    return "regular";
}
const char* name(ShapeKind s) {
    switch (s) {
    case ShapeKind::circle:
        return "circle";
    case ShapeKind::capsule:
        return "capsule";
    case ShapeKind::roundedRectangle:
        return "roundedRectangle";
    case ShapeKind::rectangle:
        return "rectangle";
    }
    return "rectangle";
}
const char* name(TextKind k) {
    switch (k) {
    case TextKind::verbatim:
        return "verbatim";
    case TextKind::interpolated:
        return "interpolated";
    case TextKind::timer:
        return "timer";
    }
    return "verbatim";
}

// The opacity within an sRGB colour is the fourth number of the array, while the factor applied on
// top of it is a separate member. The two aren't multiplied together.
void writeColor(Writer& w, const Color& color) {
    w.beginObject();
    if (auto* srgb = std::get_if<Srgb>(&color.value)) {
        w.key("srgb");
        w.beginArray();
        w.value(srgb->red);
        w.value(srgb->green);
        w.value(srgb->blue);
        w.value(srgb->opacity);
        w.endArray();
    } else {
        w.key("named");
        // std::get throws if the variant holds another type, so a further way to store a colour
        // needs a branch of its own before this one.
        w.value(name(std::get<NamedColor>(color.value)));
    }
    // A factor of exactly 1 changes nothing and is left out; red at half opacity becomes
    // {"named":"red","opacity":0.5}.
    if (color.opacityFactor != 1) {
        w.key("opacity");
        w.value(color.opacityFactor);
    }
    w.endObject();
}

// The member name tells the two kinds of style apart: "hierarchy" for a level, "srgb" or "named"
// for a colour.
void writeStyle(Writer& w, const ShapeStyle& style) {
    if (auto* color = std::get_if<Color>(&style)) return writeColor(w, *color);
    w.beginObject();
    w.key("hierarchy");
    w.value(std::get<HierarchyLevel>(style) == HierarchyLevel::primary ? "primary" : "secondary");
    w.endObject();
}

// Declared ahead because a background modifier holds a whole element, so writeModifier and
// writeElement call each other.
void writeElement(Writer& w, const Element& element);

// The type of the value selects the overload of Writer::value. An optional number matches none of
// them, as its conversion to bool is explicit; such members use key and length instead.
template <class T>
void member(Writer& w, std::string_view key, const T& value) {
    w.key(key);
    w.value(value);
}

// Adds members to the object that writeElement has already opened and leaves it open. Each kind
// writes "type" first. Children aren't handled here, since they belong to the element and not to
// the node.
void writeNode(Writer& w, const Node& node) {
    std::visit(Overload{
                   [&](const VStack& v) {
                       member(w, "type", "vstack");
                       member(w, "alignment", name(v.alignment));
                       // A spacing that isn't set stays null, which keeps it distinct from an
                       // explicit spacing of 0.
                       w.key("spacing");
                       w.length(v.spacing);
                   },
                   [&](const HStack& h) {
                       member(w, "type", "hstack");
                       member(w, "alignment", name(h.alignment));
                       w.key("spacing");
                       w.length(h.spacing);
                   },
                   [&](const ZStack& z) {
                       member(w, "type", "zstack");
                       member(w, "alignment", name(z.alignment));
                   },
                   [&](const Spacer& s) {
                       member(w, "type", "spacer");
                       member(w, "minLength", s.minLength);
                   },
                   [&](const Divider&) { member(w, "type", "divider"); },
                   [&](const ForEach& f) {
                       member(w, "type", "forEach");
                       // Only the identifiers are written here; the views made for them follow as
                       // the element's children.
                       w.key("ids");
                       w.beginArray();
                       for (const auto& id : f.ids) w.value(id);
                       w.endArray();
                   },
                   [&](const SizeReader& r) {
                       member(w, "type", "sizeReader");
                       member(w, "width", r.offered.width);
                       member(w, "height", r.offered.height);
                   },
                   [&](const Conditional& c) {
                       member(w, "type", "conditional");
                       // Records which branch the condition took; the content itself is among the
                       // children.
                       member(w, "branch", c.isTrue ? "then" : "else");
                   },
                   [&](const OptionalContent&) { member(w, "type", "optional"); },
                   [&](const Group&) { member(w, "type", "group"); },
                   [&](const Text& t) {
                       member(w, "type", "text");
                       member(w, "kind", name(t.kind));
                       // A timer is written with its start and not with a text, so the output
                       // doesn't depend on when it is produced. The start is the raw seconds of
                       // the instant, or null if there is none.
                       if (t.kind == TextKind::timer) {
                           w.key("since");
                           w.length(t.since ? std::optional{t.since->seconds} : std::nullopt);
                       } else {
                           member(w, "text", t.string);
                       }
                   },
                   [&](const Image& i) {
                       member(w, "type", "image");
                       member(w, "systemName", i.systemName);
                   },
                   [&](const Label& l) {
                       member(w, "type", "label");
                       member(w, "title", l.title);
                       member(w, "systemImage", l.systemImage);
                   },
                   [&](const Shape& s) {
                       member(w, "type", "shape");
                       member(w, "shape", name(s.kind));
                       // The radius is written only for a rounded rectangle, and the corner style
                       // also for a capsule. For a circle or a plain rectangle both are left out,
                       // so a reader can't expect them on every shape.
                       if (s.kind == ShapeKind::roundedRectangle || s.kind == ShapeKind::capsule) {
                           if (s.kind == ShapeKind::roundedRectangle) member(w, "cornerRadius", s.cornerRadius);
                           member(w, "continuous", s.continuousCorners);
                       }
                       member(w, "paint", s.paint == ShapePaint::fill ? "fill" : "strokeBorder");
                       w.key("style");
                       writeStyle(w, s.style);
                       // Only a stroked border has a line width in the output, placed after the
                       // style.
                       if (s.paint == ShapePaint::strokeBorder) member(w, "lineWidth", s.lineWidth);
                   },
                   [&](const ColorView& c) {
                       member(w, "type", "color");
                       w.key("color");
                       writeColor(w, c.color);
                   },
                   [&](const Link& l) {
                       member(w, "type", "link");
                       member(w, "destination", l.destination);
                   },
                   [&](const IntentToggle& t) {
                       member(w, "type", "intentToggle");
                       w.key("intent");
                       // Parameters become direct members of the intent object, after its type and
                       // in stored order: an intent Ring with alarm a1 gives
                       // {"type":"Ring","alarm":"a1"}.
                       w.beginObject();
                       member(w, "type", t.intent.type);
                       for (const auto& parameter : t.intent.parameters) member(w, parameter.name, parameter.value);
                       w.endObject();
                       member(w, "isOn", t.isOn);
                       member(w, "label", t.label);
                       member(w, "labelHidden", t.labelHidden);
                   },
               },
               node);
}

// Unlike writeNode, this opens and closes an object of its own, because each modifier is a
// separate entry of the array that writeElement writes.
void writeModifier(Writer& w, const Modifier& modifier) {
    w.beginObject();
    std::visit(Overload{
                   [&](const FontModifier& f) {
                       member(w, "type", "font");
                       member(w, "size", f.font.size);
                       member(w, "weight", name(f.font.weight));
                       // Only rounded is told apart; a design of any other value comes out as
                       // "standard".
                       member(w, "design", f.font.design == FontDesign::rounded ? "rounded" : "standard");
                       member(w, "monospacedDigit", f.font.monospacedDigit);
                   },
                   [&](const ForegroundStyle& f) {
                       member(w, "type", "foregroundStyle");
                       w.key("style");
                       writeStyle(w, f.style);
                   },
                   [&](const LineLimit& l) {
                       member(w, "type", "lineLimit");
                       member(w, "lines", l.lines);
                   },
                   [&](const FixedSize& f) {
                       member(w, "type", "fixedSize");
                       member(w, "horizontal", f.horizontal);
                       member(w, "vertical", f.vertical);
                   },
                   [&](const LayoutPriority& p) {
                       member(w, "type", "layoutPriority");
                       member(w, "value", p.value);
                   },
                   [&](const MultilineTextAlignment& m) {
                       member(w, "type", "multilineTextAlignment");
                       member(w, "alignment", name(m.alignment));
                   },
                   [&](const NumericContentTransition& n) {
                       member(w, "type", "numericContentTransition");
                       member(w, "countsDown", n.countsDown);
                   },
                   [&](const Padding& p) {
                       member(w, "type", "padding");
                       w.key("edges");
                       w.beginArray();
                       // The edges appear in this fixed order however the set was put together, so
                       // equal paddings give equal text. The first pair fixes the element type and
                       // the braces after it are converted to that type.
                       for (auto [edge, edgeName] : {std::pair{Edge::top, "top"},
                                                     {Edge::leading, "leading"},
                                                     {Edge::bottom, "bottom"},
                                                     {Edge::trailing, "trailing"}})
                           if (p.edges.contains(edge)) w.value(edgeName);
                       w.endArray();
                       member(w, "length", p.length);
                   },
                   [&](const FixedFrame& f) {
                       member(w, "type", "frame");
                       w.key("width");
                       w.length(f.width);
                       w.key("height");
                       w.length(f.height);
                       member(w, "alignment", name(f.alignment));
                   },
                   [&](const FlexibleFrame& f) {
                       member(w, "type", "flexibleFrame");
                       // Pointers avoid copying the optionals, and they stay valid because the
                       // modifier outlives the loop. All six bounds are written: an unset one is
                       // null and an infinite one the string "infinity".
                       for (auto [key, value] : {std::pair{"minWidth", &f.minWidth},
                                                 {"idealWidth", &f.idealWidth},
                                                 {"maxWidth", &f.maxWidth},
                                                 {"minHeight", &f.minHeight},
                                                 {"idealHeight", &f.idealHeight},
                                                 {"maxHeight", &f.maxHeight}}) {
                           w.key(key);
                           w.length(*value);
                       }
                       member(w, "alignment", name(f.alignment));
                   },
                   [&](const Background& b) {
                       member(w, "type", "background");
                       member(w, "alignment", name(b.alignment));
                       w.key("content");
                       // The content is a complete element with its own modifiers and children, so
                       // a background can hold further backgrounds. The key is already written at
                       // this point, so the empty case has to write null.
                       if (b.content)
                           writeElement(w, *b.content);
                       else
                           w.null();
                   },
                   [&](const ContentShape& c) {
                       member(w, "type", "contentShape");
                       member(w, "shape", name(c.shape));
                   },
                   [&](const AccessibilityLabel& a) {
                       member(w, "type", "accessibilityLabel");
                       member(w, "label", a.label);
                   },
                   [&](const AccessibilityHeading& h) {
                       member(w, "type", "accessibilityHeading");
                       // Level 1 is the default and is left out, so a reader has to take a missing
                       // level as 1.
                       if (h.level != 1) member(w, "level", h.level);
                   },
                   [&](const AccessibilityList&) { member(w, "type", "accessibilityList"); },
                   [&](const AccessibilityListItem&) { member(w, "type", "accessibilityListItem"); },
                   [&](const AccessibilityAnnouncement& a) {
                       member(w, "type", "accessibilityAnnouncement");
                       member(w, "key", a.key);
                       member(w, "message", a.message);
                   },
                   [&](const AccessibilityPair& a) {
                       member(w, "type", "accessibilityPair");
                       member(w, "key", a.key);
                       member(w, "role", a.role == AccessibilityPairRole::described ? "described" : "description");
                   },
                   [&](const InvalidatableContent&) { member(w, "type", "invalidatableContent"); },
                   [&](const WidgetAccentable&) { member(w, "type", "widgetAccentable"); },
                   [&](const ContainerBackground&) { member(w, "type", "containerBackground"); },
                   [&](const WidgetUrl& u) {
                       member(w, "type", "widgetURL");
                       member(w, "url", u.url);
                   },
               },
               modifier);
    w.endObject();
}

// Writes the node's members, then the modifiers, then the children. The two lists are left out
// when empty, so a plain text "a" is {"type":"text","kind":"verbatim","text":"a"}.
void writeElement(Writer& w, const Element& element) {
    w.beginObject();
    writeNode(w, element.node);
    if (!element.modifiers.empty()) {
        w.key("modifiers");
        w.beginArray();
        // The order of the list is kept because it carries meaning: a padding before a frame isn't
        // the same layout as one after it.
        for (const auto& modifier : element.modifiers) writeModifier(w, modifier);
        w.endArray();
    }
    if (!element.children.empty()) {
        w.key("children");
        w.beginArray();
        // The depth of the recursion equals the depth of the tree, and the children come out in
        // the order in which they are stored.
        for (const auto& child : element.children) writeElement(w, child);
        w.endArray();
    }
    w.endObject();
}

}  // namespace

// Each call has its own Writer, so no state passes from one tree to the next.
std::string treeJsonText(const Element& element) {
    Writer writer;
    // Reserving room up front spares a small tree repeated growth; longer output still grows as
    // needed.
    writer.out.reserve(4096);
    writeElement(writer, element);
    // The move is written out because returning a member of a local object would otherwise copy
    // the string.
    return std::move(writer.out);
}

}  // namespace ui
