#pragma once
// The toolkit's values spelled as CSS: numbers and lengths, colours and styles, fonts, flex
// alignments, shape corners, and the declaration blocks of a padding, a frame and a text's line
// limit. Pure functions; the renderer decides which box each block goes on.

#include <string>

#include "widget/presentation/toolkit/view-toolkit.h"

namespace ui {

// The shortest exact decimal form ("2", "0.408"); a value that cannot be written gives "0".
void appendNumber(std::string& out, double value);
[[nodiscard]] std::string px(double value);

// A named colour is one of the page's variables (light and dark values live in the stylesheet).
[[nodiscard]] std::string cssColor(const Color& color);
[[nodiscard]] std::string cssStyle(const ShapeStyle& style);
// font-size, line-height (layout-metrics.h), weight, family and digit variant, ';'-terminated.
[[nodiscard]] std::string cssFont(const Font& font);

[[nodiscard]] const char* flexAlign(HorizontalAlignment alignment);
[[nodiscard]] const char* flexAlign(VerticalAlignment alignment);
[[nodiscard]] const char* gridAlign(HorizontalAlignment alignment);

// The corners of a shape. Continuous corners, where the browser can draw them, go into `nested`
// as a rule of their own (it must follow every declaration of the block).
[[nodiscard]] std::string cornerDecls(const Shape& shape, std::string& nested);
[[nodiscard]] std::string paddingDecls(const Padding& padding);
// A frame's box: a flex container placing its content by the frame's alignment, with the bounds
// the frame sets (infinite ones left open).
[[nodiscard]] std::string frameDecls(const FixedFrame& frame);
[[nodiscard]] std::string frameDecls(const FlexibleFrame& frame);
// What a text of the line limit does with text that does not fit: wraps (no limit), ends in an
// ellipsis (one line), or is clamped to its lines.
[[nodiscard]] std::string textLimitDecls(std::optional<int> lineLimit);
[[nodiscard]] std::string textAlignDecls(TextAlignment alignment);

}  // namespace ui
