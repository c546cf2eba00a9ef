#pragma once
// The view vocabulary: every view describes itself as a tree of these elements, and two outputs
// draw a tree (tree-json.h: a JSON dump; html-renderer.h: a page a browser lays out). Nothing here
// knows a particular widget: what a widget's toggles run travels as an Intent value.
//
// An Element is a plain value: one node (a container or a leaf), its children, and the ordered list
// of modifiers applied to it, innermost first (element.font(..).padding(..) puts the font before the
// padding, and the padding wraps the font's result). Builders below make nodes; the named modifier
// functions on Element append one modifier and hand back the value. Nothing here has state or I/O.
//
// Lengths are in points; a missing std::optional length means "the toolkit's own value".

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "widget/time/calendar.h"
#include "widget/time/instant.h"
#include "widget/presentation/toolkit/widget-family.h"

namespace ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// ---- alignment -----------------------------------------------------------------------------

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

namespace align {
inline constexpr Alignment center{};
inline constexpr Alignment leading{HorizontalAlignment::leading, VerticalAlignment::center};
inline constexpr Alignment trailing{HorizontalAlignment::trailing, VerticalAlignment::center};
inline constexpr Alignment top{HorizontalAlignment::center, VerticalAlignment::top};
inline constexpr Alignment topLeading{HorizontalAlignment::leading, VerticalAlignment::top};
inline constexpr Alignment bottomLeading{HorizontalAlignment::leading, VerticalAlignment::bottom};
}  // namespace align

enum class TextAlignment { leading, center, trailing };

// ---- edges ---------------------------------------------------------------------------------

enum class Edge : std::uint8_t { top = 1, leading = 2, bottom = 4, trailing = 8 };

struct EdgeSet {
    std::uint8_t bits = 0;
    [[nodiscard]] constexpr bool contains(Edge edge) const { return (bits & std::uint8_t(edge)) != 0; }
    friend bool operator==(const EdgeSet&, const EdgeSet&) = default;
};
[[nodiscard]] constexpr EdgeSet operator|(Edge a, Edge b) {
    return EdgeSet{std::uint8_t(std::uint8_t(a) | std::uint8_t(b))};
}

namespace edges {
inline constexpr EdgeSet top{std::uint8_t(Edge::top)};
inline constexpr EdgeSet leading{std::uint8_t(Edge::leading)};
inline constexpr EdgeSet bottom{std::uint8_t(Edge::bottom)};
inline constexpr EdgeSet trailing{std::uint8_t(Edge::trailing)};
inline constexpr EdgeSet horizontal = Edge::leading | Edge::trailing;
inline constexpr EdgeSet vertical = Edge::top | Edge::bottom;
inline constexpr EdgeSet all{15};
}  // namespace edges

// ---- colours and styles --------------------------------------------------------------------

struct Srgb {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;
    friend bool operator==(const Srgb&, const Srgb&) = default;
};

// The toolkit's own colours; their light and dark values live in the renderer.
enum class NamedColor { red, orange, white, clear, primary, secondary };

struct Color {
    std::variant<Srgb, NamedColor> value;
    double opacityFactor = 1;  // "any colour with an opacity factor"

    [[nodiscard]] Color opacity(double factor) const { return Color{value, opacityFactor * factor}; }

    [[nodiscard]] static Color srgb(double red, double green, double blue, double opacity = 1) {
        return Color{Srgb{red, green, blue, opacity}};
    }
    [[nodiscard]] static Color named(NamedColor name) { return Color{name}; }
    friend bool operator==(const Color&, const Color&) = default;
};

namespace colors {
inline const Color red = Color::named(NamedColor::red);
inline const Color orange = Color::named(NamedColor::orange);
inline const Color white = Color::named(NamedColor::white);
inline const Color clear = Color::named(NamedColor::clear);
inline const Color primary = Color::named(NamedColor::primary);
inline const Color secondary = Color::named(NamedColor::secondary);
}  // namespace colors

// A hierarchy level: the foreground relative to the surrounding content.
enum class HierarchyLevel { primary, secondary };

using ShapeStyle = std::variant<Color, HierarchyLevel>;

// ---- fonts ---------------------------------------------------------------------------------

enum class FontWeight { regular, medium, semibold, bold, heavy };
enum class FontDesign { standard, rounded };

struct Font {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    bool monospacedDigit = false;

    // The system font of a size.
    [[nodiscard]] static Font system(double size, FontWeight weight = FontWeight::regular,
                                     FontDesign design = FontDesign::standard) {
        return Font{size, weight, design, false};
    }
    [[nodiscard]] Font monospacedDigits() const { return Font{size, weight, design, true}; }
    friend bool operator==(const Font&, const Font&) = default;
};

// ---- nodes ---------------------------------------------------------------------------------

struct VStack {
    HorizontalAlignment alignment = HorizontalAlignment::center;
    std::optional<double> spacing;
};
struct HStack {
    VerticalAlignment alignment = VerticalAlignment::center;
    std::optional<double> spacing;
};
// Children drawn over each other, placed by the alignment.
struct ZStack {
    Alignment alignment;
};
// Flexible space along the enclosing stack's axis.
struct Spacer {
    double minLength = 0;
};
// A hairline across the enclosing stack.
struct Divider {};
// One child per identifier, in order: children[i] is the subtree for ids[i].
struct ForEach {
    std::vector<std::string> ids;
};
// Gives its content (the one child, built from `offered`) the size offered to the reader.
struct SizeReader {
    Size offered;
};
// One of two subtrees; the child is the one chosen.
struct Conditional {
    bool isTrue = true;
};
// Zero or one child.
struct OptionalContent {};
// Children laid out by the enclosing container; modifiers apply to each child.
struct Group {};

enum class TextKind { verbatim, interpolated, timer };
struct Text {
    TextKind kind = TextKind::verbatim;
    std::string string;            // the text shown (verbatim and interpolated)
    std::optional<Instant> since;  // timer: counts up from here
};
struct Image {
    std::string systemName;
};
// A text with a leading symbol image.
struct Label {
    std::string title;
    std::string systemImage;
};

enum class ShapeKind { circle, capsule, roundedRectangle, rectangle };
enum class ShapePaint { fill, strokeBorder };
struct Shape {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0;  // roundedRectangle
    bool continuousCorners = false;
    ShapePaint paint = ShapePaint::fill;
    ShapeStyle style = colors::primary;
    double lineWidth = 0;  // strokeBorder
};
// A colour used as a view: fills the space it is offered.
struct ColorView {
    Color color;
};
// Opens `destination` in the application; one child, the content.
struct Link {
    std::string destination;
};
// What a toggle runs, as a value the toolkit can compare and print: the intent's type name and its
// parameters in the order the intent declares them. The widget makes one from its own intent and
// reads its own back.
struct IntentParameter {
    std::string name;
    std::string value;
    friend bool operator==(const IntentParameter&, const IntentParameter&) = default;
};
struct Intent {
    std::string type;
    std::vector<IntentParameter> parameters;
    friend bool operator==(const Intent&, const Intent&) = default;
};

// Shows an on/off state and runs the intent on a click. Its style is drawn for both states:
// children[0] is the off look, children[1] the on look; the label is the accessible name.
struct IntentToggle {
    Intent intent;
    bool isOn = false;
    std::string label;
    bool labelHidden = true;
};

using Node = std::variant<VStack, HStack, ZStack, Spacer, Divider, ForEach, SizeReader, Conditional, OptionalContent,
                          Group, Text, Image, Label, Shape, ColorView, Link, IntentToggle>;

// Containers without a layout of their own (group, repeated, conditional and optional content):
// their children take their place in the enclosing container.
[[nodiscard]] bool isTransparent(const Node& node);

// ---- modifiers -----------------------------------------------------------------------------

struct Element;

struct FontModifier {
    Font font;
};
struct ForegroundStyle {
    ShapeStyle style;
};
struct LineLimit {
    int lines = 1;
};
struct FixedSize {
    bool horizontal = true;
    bool vertical = true;
};
struct LayoutPriority {
    double value = 0;
};
struct MultilineTextAlignment {
    TextAlignment alignment = TextAlignment::leading;
};
struct NumericContentTransition {
    bool countsDown = false;
};
struct Padding {
    EdgeSet edges = edges::all;
    double length = 0;
};
struct FixedFrame {
    std::optional<double> width;
    std::optional<double> height;
    Alignment alignment;
};
struct FlexibleFrame {
    std::optional<double> minWidth;
    std::optional<double> idealWidth;
    std::optional<double> maxWidth;  // ui::infinity fills the space
    std::optional<double> minHeight;
    std::optional<double> idealHeight;
    std::optional<double> maxHeight;
    Alignment alignment;
};
// A flexible frame with only maximum lengths (ui::infinity fills the space) and an alignment.
[[nodiscard]] inline FlexibleFrame maxFrame(std::optional<double> maxWidth, std::optional<double> maxHeight,
                                            Alignment alignment = align::center) {
    FlexibleFrame frame;
    frame.maxWidth = maxWidth;
    frame.maxHeight = maxHeight;
    frame.alignment = alignment;
    return frame;
}

struct Background {
    std::shared_ptr<const Element> content;  // shared: the tree is immutable
    Alignment alignment;
};
struct ContentShape {
    ShapeKind shape = ShapeKind::rectangle;
};
struct AccessibilityLabel {
    std::string label;
};
// The element is a heading for assistive technology: level 1 is the widget's name, 2 a section of
// the widget under it. The page decides the level the widget's name takes; the others follow it.
struct AccessibilityHeading {
    int level = 1;
};
// The element is a list for assistive technology ("list, 3 items"); its items are its children
// that carry AccessibilityListItem, each directly inside it (transparent containers between them
// are fine). Put it on the stack itself, before any frame or padding.
struct AccessibilityList {};
struct AccessibilityListItem {};
// Assistive technology says `message` once, when the element appears: the page keeps one alert
// region, and a drawing that still carries the same key does not say it again. A key that goes
// away and comes back later is said again.
struct AccessibilityAnnouncement {
    std::string key;
    std::string message;
};
// Ties a control to the text that says what it acts on: the element with role `described` is
// announced with the element of role `description` that carries the same key (the nth of each).
enum class AccessibilityPairRole { described, description };
struct AccessibilityPair {
    std::string key;
    AccessibilityPairRole role = AccessibilityPairRole::described;
};
struct InvalidatableContent {};
struct WidgetAccentable {};
// The widget's background, in the standard widget background style.
struct ContainerBackground {};
struct WidgetUrl {
    std::string url;
};

using Modifier = std::variant<FontModifier, ForegroundStyle, LineLimit, FixedSize, LayoutPriority,
                              MultilineTextAlignment, NumericContentTransition, Padding, FixedFrame, FlexibleFrame,
                              Background, ContentShape, AccessibilityLabel, AccessibilityHeading, AccessibilityList,
                              AccessibilityListItem, AccessibilityAnnouncement, AccessibilityPair, InvalidatableContent,
                              WidgetAccentable, ContainerBackground, WidgetUrl>;

// ---- the element ---------------------------------------------------------------------------

struct Element {
    Node node;
    std::vector<Element> children;
    std::vector<Modifier> modifiers;  // innermost first

    [[nodiscard]] Element with(Modifier modifier) &&;

    [[nodiscard]] Element font(Font value) && { return std::move(*this).with(FontModifier{value}); }
    [[nodiscard]] Element foregroundStyle(ShapeStyle style) && { return std::move(*this).with(ForegroundStyle{style}); }
    [[nodiscard]] Element lineLimit(int lines) && { return std::move(*this).with(LineLimit{lines}); }
    [[nodiscard]] Element fixedSize() && { return std::move(*this).with(FixedSize{}); }
    [[nodiscard]] Element layoutPriority(double value) && { return std::move(*this).with(LayoutPriority{value}); }
    [[nodiscard]] Element multilineTextAlignment(TextAlignment alignment) && {
        return std::move(*this).with(MultilineTextAlignment{alignment});
    }
    [[nodiscard]] Element numericContentTransition(bool countsDown) && {
        return std::move(*this).with(NumericContentTransition{countsDown});
    }
    [[nodiscard]] Element padding(EdgeSet edges, double length) && {
        return std::move(*this).with(Padding{edges, length});
    }
    [[nodiscard]] Element frame(FixedFrame frame) && { return std::move(*this).with(frame); }
    [[nodiscard]] Element frame(FlexibleFrame frame) && { return std::move(*this).with(frame); }
    [[nodiscard]] Element background(Element view, Alignment alignment = align::center) &&;
    [[nodiscard]] Element contentShape(ShapeKind shape) && { return std::move(*this).with(ContentShape{shape}); }
    [[nodiscard]] Element accessibilityLabel(std::string label) && {
        return std::move(*this).with(AccessibilityLabel{std::move(label)});
    }
    [[nodiscard]] Element accessibilityHeading(int level = 1) && {
        return std::move(*this).with(AccessibilityHeading{level});
    }
    [[nodiscard]] Element accessibilityList() && { return std::move(*this).with(AccessibilityList{}); }
    [[nodiscard]] Element accessibilityListItem() && { return std::move(*this).with(AccessibilityListItem{}); }
    [[nodiscard]] Element accessibilityAnnouncement(std::string key, std::string message) && {
        return std::move(*this).with(AccessibilityAnnouncement{std::move(key), std::move(message)});
    }
    [[nodiscard]] Element accessibilityPair(std::string key, AccessibilityPairRole role) && {
        return std::move(*this).with(AccessibilityPair{std::move(key), role});
    }
    [[nodiscard]] Element invalidatableContent() && { return std::move(*this).with(InvalidatableContent{}); }
    [[nodiscard]] Element widgetAccentable() && { return std::move(*this).with(WidgetAccentable{}); }
    [[nodiscard]] Element containerBackground() && { return std::move(*this).with(ContainerBackground{}); }
    [[nodiscard]] Element widgetUrl(std::string url) && { return std::move(*this).with(WidgetUrl{std::move(url)}); }
};

// ---- builders ------------------------------------------------------------------------------

[[nodiscard]] Element vstack(HorizontalAlignment alignment, std::optional<double> spacing,
                             std::vector<Element> children);
[[nodiscard]] Element hstack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<Element> children);
[[nodiscard]] Element zstack(Alignment alignment, std::vector<Element> children);
[[nodiscard]] Element spacer(double minLength);
[[nodiscard]] Element divider();
[[nodiscard]] Element forEach(std::vector<std::string> ids, std::vector<Element> children);
[[nodiscard]] Element sizeReader(Size offered, Element content);
// The branch that `condition` chose.
[[nodiscard]] Element conditional(bool condition, Element chosen);
[[nodiscard]] Element optionalContent(std::optional<Element> content);
[[nodiscard]] Element group(std::vector<Element> children);

[[nodiscard]] Element text(std::string string);
// A text with decimal integers put in; `string` is the result.
[[nodiscard]] Element interpolatedText(std::string string);
[[nodiscard]] Element timerText(Instant since);
[[nodiscard]] Element image(std::string systemName);
[[nodiscard]] Element label(std::string title, std::string systemImage);

[[nodiscard]] Element filledShape(ShapeKind kind, ShapeStyle style);
[[nodiscard]] Element strokeBorderShape(ShapeKind kind, ShapeStyle style, double lineWidth);
[[nodiscard]] Element filledRoundedRectangle(double cornerRadius, bool continuousCorners, ShapeStyle style);
[[nodiscard]] Element colorView(Color color);

[[nodiscard]] Element link(std::string destination, Element content);
[[nodiscard]] Element intentToggle(Intent intent, bool isOn, std::string label, Element offLook, Element onLook);

// ---- the environment views read ------------------------------------------------------------

// The key of the widget's own environment value `rendersLinks`. No view of the widget writes it,
// so within the widget it keeps its default.
struct RendersLinksKey {
    static constexpr bool defaultValue = true;
};

// What a view's body may read besides its fields: the family being drawn, the widget's own
// `rendersLinks`, and the user's calendar and locale (for day arithmetic and the time of day).
struct Environment {
    WidgetFamily family = WidgetFamily::small;
    bool rendersLinks = RendersLinksKey::defaultValue;
    Calendar calendar = Calendar::utc();
    std::string locale = "ru_RU";  // an ICU locale id

    // The user's: the calendar from TZ / the system, the locale from LC_ALL, LC_TIME or LANG.
    [[nodiscard]] static Environment current(WidgetFamily family);
};

}  // namespace ui
