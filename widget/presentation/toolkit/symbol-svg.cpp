/*
 * Builds the SVG text of a symbol from its name and a font weight. symbolSvg wraps what drawing
 * returns in the outer <svg> element, and drawing takes its line width from strokeWidth and puts
 * outlines into a <g> through stroked. An empty string from drawing means that the name is
 * unknown; isKnownSymbol and the dashed fallback both depend on that, so a symbol that is drawn
 * must return some text.
 */
#include "widget/presentation/toolkit/symbol-svg.h"

#include <array>
#include <cstdio>
#include <utility>

namespace ui {

namespace {

// Widths are in units of the 24-unit grid. The return after the switch covers a value that is none
// of the enumerators.
double strokeWidth(FontWeight weight) {
    switch (weight) {
    case FontWeight::regular:
        return 2;
    case FontWeight::medium:
        return 2.3;
    case FontWeight::semibold:
        return 2.6;
    case FontWeight::bold:
        return 3;
    case FontWeight::heavy:
        return 3.5;
    }
    return 2;
}

// Solid symbols: one path, holes cut out with the even-odd rule.
constexpr std::string_view checkmarkCircleFill =
    "<path fill-rule=\"evenodd\" d=\"M12 2a10 10 0 1 1 0 20a10 10 0 1 1 0-20z"
    "M6.45 13.35L10.53 17.43L17.68 9.72A1.2 1.2 0 0 0 15.92 8.08L10.47 13.97L8.15 11.65"
    "A1.2 1.2 0 0 0 6.45 13.35Z\"/>";

// Each circle is made of two half arcs, because an SVG arc that ends where it starts draws
// nothing. The bar and the dot lie inside the outer circle, so the even-odd rule leaves them open.
constexpr std::string_view exclamationCircleFill =
    "<path fill-rule=\"evenodd\" d=\"M12 2a10 10 0 1 1 0 20a10 10 0 1 1 0-20z"
    "M12 5.6a1.25 1.25 0 0 0-1.25 1.25v6.2a1.25 1.25 0 0 0 2.5 0v-6.2A1.25 1.25 0 0 0 12 5.6z"
    "M12 15.6a1.5 1.5 0 1 0 0 3a1.5 1.5 0 1 0 0-3z\"/>";

// The ring reaches 7.5 + 0.9 = 8.4 units from its centre and the badge 4.2 from its own. The
// centres are about 13.45 apart, which leaves a gap of roughly 0.85. Moving or enlarging either
// part uses up that gap.
constexpr std::string_view personBadgeExclamation =
    // the person in a circle, kept clear of the badge
    "<circle cx=\"9.5\" cy=\"14\" r=\"7.5\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.8\"/>"
    "<circle cx=\"9.5\" cy=\"11.6\" r=\"2.7\"/>"
    "<path d=\"M5.44 19.2C6.5 17.3 7.8 16.6 9.5 16.6S12.5 17.3 13.56 19.2A6.6 6.6 0 0 1 5.44 19.2Z\"/>"
    // the badge with its exclamation mark cut out
    "<path fill-rule=\"evenodd\" d=\"M19.5 0.8a4.2 4.2 0 1 1 0 8.4a4.2 4.2 0 1 1 0-8.4z"
    "M19.5 2.3a0.85 0.85 0 0 0-0.85 0.85v2.5a0.85 0.85 0 0 0 1.7 0v-2.5a0.85 0.85 0 0 0-0.85-0.85z"
    "M19.5 6.65a0.95 0.95 0 1 0 0 1.9a0.95 0.95 0 1 0 0-1.9z\"/>";

// Two significant digits are written: 3 * 1.1 gives 3.3, and 2.3 * 0.85 = 1.955 gives 2. The
// buffer has to grow with the format, since snprintf cuts off what doesn't fit.
std::string stroked(std::string_view body, double width) {
    char head[160];
    std::snprintf(head, sizeof head,
                  "<g fill=\"none\" stroke=\"currentColor\" stroke-width=\"%.2g\" stroke-linecap=\"round\" "
                  "stroke-linejoin=\"round\">",
                  width);
    return std::string{head} + std::string{body} + "</g>";
}

std::string drawing(std::string_view name, FontWeight weight) {
    double w = strokeWidth(weight);
    // The three solid symbols return before the weight matters, so they look the same at every
    // weight.
    if (name == "checkmark.circle.fill") return std::string{checkmarkCircleFill};
    if (name == "exclamationmark.circle.fill") return std::string{exclamationCircleFill};
    if (name == "person.crop.circle.badge.exclamationmark") return std::string{personBadgeExclamation};
    if (name == "checkmark") return stroked("<path d=\"M4.5 12.8l4.8 4.8L19.5 6.8\"/>", w * 1.1);
    if (name == "plus") return stroked("<path d=\"M12 4.5v15M4.5 12h15\"/>", w);
    if (name == "exclamationmark") {
        char dot[96];
        std::snprintf(dot, sizeof dot, "<circle cx=\"12\" cy=\"19.6\" r=\"%.2g\"/>", w * 0.72);
        // The dot is added after the stroked group, so it takes the fill of the outer <svg> rather
        // than the group's fill of none. Its radius follows the weight too: 2 * 0.72 is written as
        // 1.4.
        return stroked("<path d=\"M12 4v10.4\"/>", w * 1.05) + dot;
    }
    if (name == "sun.max.fill") {
        std::string rays;
        static constexpr std::array<std::pair<double, double>, 8> directions{{{0, -1},
                                                                              {0.7071, -0.7071},
                                                                              {1, 0},
                                                                              {0.7071, 0.7071},
                                                                              {0, 1},
                                                                              {-0.7071, 0.7071},
                                                                              {-1, 0},
                                                                              {-0.7071, -0.7071}}};
        // A ray runs from 7.6 to 10 units from the centre at (12, 12). The direction (0, -1) gives
        // "M12.00 4.40L12.00 2.00", which points up because y grows downwards. The pieces join
        // into one path, as each starts with its own M.
        for (auto [dx, dy] : directions) {
            char ray[96];
            std::snprintf(ray, sizeof ray, "M%.2f %.2fL%.2f %.2f", 12 + 7.6 * dx, 12 + 7.6 * dy, 12 + 10 * dx,
                          12 + 10 * dy);
            rays += ray;
        }
        return "<circle cx=\"12\" cy=\"12\" r=\"4.8\"/>" + stroked("<path d=\"" + rays + "\"/>", w * 0.9);
    }
    if (name == "calendar")
        return stroked(
                   "<rect x=\"3.5\" y=\"4.5\" width=\"17\" height=\"16\" rx=\"3\"/><path d=\"M3.5 9.5h17M8 2.8v3.4M16 "
                   "2.8v3.4\"/>",
                   w * 0.85) +
               "<circle cx=\"8\" cy=\"13.5\" r=\"1.2\"/><circle cx=\"12\" cy=\"13.5\" r=\"1.2\"/>"
               "<circle cx=\"16\" cy=\"13.5\" r=\"1.2\"/><circle cx=\"8\" cy=\"17\" r=\"1.2\"/>"
               "<circle cx=\"12\" cy=\"17\" r=\"1.2\"/>";
    // The three arcs share the dot's centre at (12, 20.5) and end at 45 degrees on either side.
    // For radius 4.2 the offset is 4.2 * 0.7071 = 2.97, hence the ends at x 9.03 and 14.97 and y
    // 17.53.
    if (name == "wifi.slash")
        return stroked(
                   "<path d=\"M9.03 17.53A4.2 4.2 0 0 1 14.97 17.53M6.2 14.7A8.2 8.2 0 0 1 17.8 14.7"
                   "M3.37 11.87A12.2 12.2 0 0 1 20.63 11.87M4 3.5L20.5 20\"/>",
                   w * 0.9) +
               "<circle cx=\"12\" cy=\"20.5\" r=\"1.5\"/>";
    return {};
}

}  // namespace

// The weight passed here has no influence on the answer, since it changes only widths and radii.
bool isKnownSymbol(std::string_view systemName) { return !drawing(systemName, FontWeight::regular).empty(); }

std::string symbolSvg(std::string_view systemName, FontWeight weight) {
    std::string body = drawing(systemName, weight);
    if (body.empty())
        body =
            "<rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"3\" fill=\"none\" stroke=\"currentColor\" "
            "stroke-width=\"1.5\" stroke-dasharray=\"3 2\"/>";
    return "<svg viewBox=\"0 0 24 24\" width=\"1em\" height=\"1em\" fill=\"currentColor\" aria-hidden=\"true\" "
           "focusable=\"false\">" +
           body + "</svg>";
}

}  // namespace ui
