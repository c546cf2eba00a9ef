#pragma once
// The numbers the HTML renderer lays out with, and the height arithmetic the views do with the same
// numbers (the list layout subtracts the header and the timer strip from its family's height).

#include <optional>

#include "widget/presentation/toolkit/view-toolkit.h"

namespace ui {

inline constexpr double defaultStackSpacing = 8;  // a stack without a spacing of its own
inline constexpr double defaultFontSize = 13;     // text without a font modifier
inline constexpr double labelSpacing = 4;         // between a label's symbol and its text

// Every line of text, symbol and label of a font size is exactly this tall: round(1.2 × size).
[[nodiscard]] double lineHeight(double fontSize);

// What text inside an element is drawn with: the font and line limit it inherits, unless its own
// modifiers set them. They reach the whole element wherever they stand in its list; of two of the
// same kind the inner one (earlier in the list) wins.
struct TextStyle {
    Font font{defaultFontSize};
    std::optional<int> lineLimit;
};
[[nodiscard]] TextStyle textStyleOf(const Element& element, TextStyle inherited);

// The height a tree takes when nothing in it stretches vertically, the way the renderer lays it
// out; absent when something does (a spacer in a vertical stack, a frame with an open maximum
// height, a shape or colour without a frame, a size reader) or a text may wrap to several lines
// (a line limit above 1). Text without a line limit counts one line.
[[nodiscard]] std::optional<double> fixedHeight(const Element& element,
                                                const Font& inheritedFont = Font{defaultFontSize});

}  // namespace ui
