/*
 * Builds element trees by value. Each builder moves its children into a new Element whose modifier
 * list starts empty, and the modifier calls then append to that list and pass the same element on.
 * The nodes only record what was asked for; no layout or drawing happens here.
 * Environment::current supplies the settings that view bodies read.
 */
#include "widget/presentation/toolkit/view-toolkit.h"

#include <utility>

#include "widget/presentation/toolkit/user-locale.h"

namespace ui {

// Runs only on an rvalue, so a named element needs std::move first. The move in the return matters
// too: *this is an lvalue, and returning it plainly would copy the whole subtree.
Element Element::with(Modifier modifier) && {
    modifiers.push_back(std::move(modifier));
    return std::move(*this);
}

// The view goes behind a shared pointer to const, so copies of this element share one background
// subtree.
Element Element::background(Element view, Alignment alignment) && {
    return std::move(*this).with(Background{std::make_shared<const Element>(std::move(view)), alignment});
}

namespace {
Element leaf(Node node) { return Element{std::move(node), {}, {}}; }
}  // namespace

Element vstack(HorizontalAlignment alignment, std::optional<double> spacing, std::vector<Element> children) {
    return Element{VStack{alignment, spacing}, std::move(children), {}};
}

Element hstack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<Element> children) {
    return Element{HStack{alignment, spacing}, std::move(children), {}};
}

Element zstack(Alignment alignment, std::vector<Element> children) {
    return Element{ZStack{alignment}, std::move(children), {}};
}

Element spacer(double minLength) { return leaf(Spacer{minLength}); }
Element divider() { return leaf(Divider{}); }

// The caller must pass one child per id in the same order; the counts are not compared here.
Element forEach(std::vector<std::string> ids, std::vector<Element> children) {
    return Element{ForEach{std::move(ids)}, std::move(children), {}};
}

Element sizeReader(Size offered, Element content) {
    // A braced list would copy the subtree, because initializer_list elements are const; push_back
    // moves it.
    std::vector<Element> children;
    children.push_back(std::move(content));
    return Element{SizeReader{offered}, std::move(children), {}};
}

// The condition is only recorded. The caller has already picked the branch, and the other one is
// not kept.
Element conditional(bool condition, Element chosen) {
    std::vector<Element> children;
    children.push_back(std::move(chosen));
    return Element{Conditional{condition}, std::move(children), {}};
}

// An empty optional still yields a node, just one without children.
Element optionalContent(std::optional<Element> content) {
    std::vector<Element> children;
    if (content) children.push_back(std::move(*content));
    return Element{OptionalContent{}, std::move(children), {}};
}

Element group(std::vector<Element> children) { return Element{Group{}, std::move(children), {}}; }

Element text(std::string string) { return leaf(Text{TextKind::verbatim, std::move(string), std::nullopt}); }
Element interpolatedText(std::string string) {
    return leaf(Text{TextKind::interpolated, std::move(string), std::nullopt});
}
// The string stays empty; the start instant carries the content.
Element timerText(Instant since) { return leaf(Text{TextKind::timer, {}, since}); }
Element image(std::string systemName) { return leaf(Image{std::move(systemName)}); }
Element label(std::string title, std::string systemImage) {
    return leaf(Label{std::move(title), std::move(systemImage)});
}

// The corner radius is 0 here even for roundedRectangle; filledRoundedRectangle is the builder
// that takes one.
Element filledShape(ShapeKind kind, ShapeStyle style) {
    return leaf(Shape{kind, 0, false, ShapePaint::fill, style, 0});
}
Element strokeBorderShape(ShapeKind kind, ShapeStyle style, double lineWidth) {
    return leaf(Shape{kind, 0, false, ShapePaint::strokeBorder, style, lineWidth});
}
Element filledRoundedRectangle(double cornerRadius, bool continuousCorners, ShapeStyle style) {
    return leaf(Shape{ShapeKind::roundedRectangle, cornerRadius, continuousCorners, ShapePaint::fill, style, 0});
}
Element colorView(Color color) { return leaf(ColorView{color}); }

Element link(std::string destination, Element content) {
    std::vector<Element> children;
    children.push_back(std::move(content));
    return Element{Link{std::move(destination)}, std::move(children), {}};
}

Element intentToggle(Intent intent, bool isOn, std::string label, Element offLook, Element onLook) {
    // Order is fixed: off look first, on look second. Both are kept whatever isOn says.
    std::vector<Element> children;
    children.push_back(std::move(offLook));
    children.push_back(std::move(onLook));
    return Element{IntentToggle{std::move(intent), isOn, std::move(label), true}, std::move(children), {}};
}

// For example, a Group of two texts inside an HStack counts as two items of that stack.
bool isTransparent(const Node& node) {
    return std::holds_alternative<Group>(node) || std::holds_alternative<ForEach>(node) ||
           std::holds_alternative<Conditional>(node) || std::holds_alternative<OptionalContent>(node);
}

Environment Environment::current(WidgetFamily family) {
    return Environment{family, RendersLinksKey::defaultValue, Calendar::current(), localeFromEnvironment()};
}

}  // namespace ui
