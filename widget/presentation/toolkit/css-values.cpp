/*
 * Builds CSS text from the toolkit's values by string concatenation, keeping no state between
 * calls. Numbers go through appendNumber, and px adds the unit. The colour, style and alignment
 * functions return a bare value for the caller to put after a property name, while cssFont and the
 * Decls functions return whole declarations ending in ';', or nothing when there is nothing to
 * set, so the renderer can append them to one another. The renderer also hashes the finished block
 * into its class name, so equal input has to keep giving equal text.
 */
#include "widget/presentation/toolkit/css-values.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "widget/presentation/toolkit/layout-metrics.h"

namespace ui {

void appendNumber(std::string& out, double value) {
    char buffer[32];
    // to_chars ignores the locale, so the decimal mark is a point, as CSS needs. It writes no
    // terminating zero, which is why the append below is bounded by `end`.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc{}) return out.push_back('0');
    out.append(buffer, end);
}

std::string px(double value) {
    std::string out;
    appendNumber(out, value);
    out += "px";
    return out;
}

namespace {

const char* colorVariable(NamedColor name) {
    switch (name) {
    case NamedColor::red:
        return "--qw-red";
    case NamedColor::orange:
        return "--qw-orange";
    case NamedColor::white:
        return "--qw-white";
    case NamedColor::clear:  // never asked: clear is "transparent"
    case NamedColor::primary:
        return "--qw-primary";
    case NamedColor::secondary:
        return "--qw-secondary";
    }
    return "--qw-primary";
}

int cssWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::regular:
        return 400;
    case FontWeight::medium:
        return 500;
    case FontWeight::semibold:
        return 600;
    case FontWeight::bold:
        return 700;
    case FontWeight::heavy:
        return 800;
    }
    return 400;
}

// The flex direction is left at its default, row, so the horizontal alignment belongs on
// justify-content and the vertical one on align-items. `bounds` must be empty or already end in
// ';'.
std::string frameBox(Alignment alignment, const std::string& bounds) {
    return std::string{"display:flex;justify-content:"} + flexAlign(alignment.horizontal) +
           ";align-items:" + flexAlign(alignment.vertical) + ";" + bounds;
}

}  // namespace

std::string cssColor(const Color& color) {
    std::string out;
    if (auto* srgb = std::get_if<Srgb>(&color.value)) {
        out = "color(srgb ";
        appendNumber(out, srgb->red);
        out += ' ';
        appendNumber(out, srgb->green);
        out += ' ';
        appendNumber(out, srgb->blue);
        out += " / ";
        // Only the opacity is clamped; the three components are written as given. Opacity 0.5 with
        // a factor of 0.5 gives 0.25.
        appendNumber(out, std::clamp(srgb->opacity * color.opacityFactor, 0.0, 1.0));
        out += ')';
        return out;
    }
    auto name = std::get<NamedColor>(color.value);
    if (name == NamedColor::clear) return "transparent";
    const char* variable = colorVariable(name);
    if (color.opacityFactor == 1) return std::string{"var("} + variable + ")";
    // A variable's own alpha can't be edited from here, so the colour is mixed with transparent
    // instead. Red with a factor of 0.5 becomes color-mix(in srgb,var(--qw-red) 50%,transparent).
    out = std::string{"color-mix(in srgb,var("} + variable + ") ";
    appendNumber(out, std::clamp(color.opacityFactor, 0.0, 1.0) * 100);
    out += "%,transparent)";
    return out;
}

std::string cssStyle(const ShapeStyle& style) {
    if (auto* color = std::get_if<Color>(&style)) return cssColor(*color);
    return std::get<HierarchyLevel>(style) == HierarchyLevel::primary ? "var(--qw-primary)" : "var(--qw-secondary)";
}

std::string cssFont(const Font& font) {
    // Font properties are inherited, so the defaults are spelled out too: without
    // font-variant-numeric:normal, a plain font inside a tabular-digit one would keep the tabular
    // digits.
    std::string out =
        "font-size:" + px(font.size) + ";line-height:" + px(lineHeight(font.size)) +
        ";font-weight:" + std::to_string(cssWeight(font.weight)) +
        (font.design == FontDesign::rounded ? ";font-family:var(--qw-rounded)" : ";font-family:var(--qw-sans)") +
        (font.monospacedDigit ? ";font-variant-numeric:tabular-nums" : ";font-variant-numeric:normal");
    return out + ';';
}

const char* flexAlign(HorizontalAlignment alignment) {
    switch (alignment) {
    case HorizontalAlignment::leading:
        return "flex-start";
    case HorizontalAlignment::center:
        return "center";
    case HorizontalAlignment::trailing:
        return "flex-end";
    }
    return "center";
}

const char* flexAlign(VerticalAlignment alignment) {
    switch (alignment) {
    case VerticalAlignment::top:
        return "flex-start";
    case VerticalAlignment::center:
        return "center";
    case VerticalAlignment::bottom:
        return "flex-end";
    }
    return "center";
}

const char* gridAlign(HorizontalAlignment alignment) {
    switch (alignment) {
    case HorizontalAlignment::leading:
        return "start";
    case HorizontalAlignment::center:
        return "center";
    case HorizontalAlignment::trailing:
        return "end";
    }
    return "center";
}

// Continuous corners are a superellipse reaching further along the edges, the way a continuous
// curve eases into a straight edge.
std::string cornerDecls(const Shape& shape, std::string& nested) {
    switch (shape.kind) {
    case ShapeKind::circle:
        return "border-radius:50%;";
    case ShapeKind::capsule:
        // A radius larger than the box is scaled down by the browser until it fits, which leaves
        // half-round ends at any size. A percentage would give an ellipse on a box that is not
        // square.
        return "border-radius:9999px;";
    case ShapeKind::roundedRectangle:
        // The plain radius below is still returned as the fallback, and the nested rule overrides
        // it where corner-shape is supported. A radius of 16 gives 16px outside and 24.448px
        // inside. For other shapes `nested` keeps what the caller passed.
        if (shape.continuousCorners)
            nested = "@supports (corner-shape:squircle){corner-shape:superellipse(1.6);border-radius:" +
                     px(shape.cornerRadius * 1.528) + "}";
        return "border-radius:" + px(shape.cornerRadius) + ";";
    case ShapeKind::rectangle:
        return {};
    }
    return {};
}

std::string paddingDecls(const Padding& padding) {
    std::string out;
    // Leading and trailing are written as the physical left and right. Edges that are not in the
    // set get no declaration.
    if (padding.edges.contains(Edge::top)) out += "padding-top:" + px(padding.length) + ";";
    if (padding.edges.contains(Edge::trailing)) out += "padding-right:" + px(padding.length) + ";";
    if (padding.edges.contains(Edge::bottom)) out += "padding-bottom:" + px(padding.length) + ";";
    if (padding.edges.contains(Edge::leading)) out += "padding-left:" + px(padding.length) + ";";
    return out;
}

std::string frameDecls(const FixedFrame& frame) {
    std::string bounds;
    if (frame.width) bounds += "width:" + px(*frame.width) + ";";
    if (frame.height) bounds += "height:" + px(*frame.height) + ";";
    return frameBox(frame.alignment, bounds);
}

std::string frameDecls(const FlexibleFrame& frame) {
    std::string bounds;
    auto bound = [&](const char* property, const std::optional<double>& value) {
        // An infinite bound writes nothing, since CSS has no such length; the stretching it asks
        // for comes from the renderer's applyModifier and placement.
        if (value && std::isfinite(*value)) bounds += std::string{property} + ":" + px(*value) + ";";
    };
    bound("min-width", frame.minWidth);
    bound("max-width", frame.maxWidth);
    bound("min-height", frame.minHeight);
    bound("max-height", frame.maxHeight);
    // The ideal size counts only while no maximum is set, and an infinite maximum is set too. With
    // idealWidth 120 and an infinite maxWidth, neither width nor max-width is written, so the box
    // is free to stretch.
    if (frame.idealWidth && !frame.maxWidth) bound("width", frame.idealWidth);
    if (frame.idealHeight && !frame.maxHeight) bound("height", frame.idealHeight);
    return frameBox(frame.alignment, bounds);
}

std::string textLimitDecls(std::optional<int> lineLimit) {
    if (!lineLimit) return "overflow-wrap:anywhere;";
    if (*lineLimit == 1) return "white-space:nowrap;overflow:hidden;text-overflow:ellipsis;";
    // Line clamping takes effect only together with the -webkit-box display, the vertical
    // orientation and the hidden overflow, so these declarations must stay together.
    return "display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:" + std::to_string(*lineLimit) +
           ";overflow:hidden;overflow-wrap:anywhere;";
}

std::string textAlignDecls(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::leading:
        return "text-align:start;";
    case TextAlignment::trailing:
        return "text-align:end;";
    case TextAlignment::center:
        return "text-align:center;";
    }
    return "text-align:start;";
}

}  // namespace ui
