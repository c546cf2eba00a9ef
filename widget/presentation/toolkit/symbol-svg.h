#pragma once
// The system symbols the widget uses, drawn by the project as inline SVG on a 24 × 24 grid in the
// current text colour. A symbol is 1em square, so the font size sizes it; stroked symbols get
// heavier strokes for heavier font weights.

#include <string>
#include <string_view>

#include "widget/presentation/toolkit/view-toolkit.h"

namespace ui {

// The names drawn: checkmark.circle.fill, checkmark, plus, exclamationmark,
// exclamationmark.circle.fill, sun.max.fill, calendar, wifi.slash,
// person.crop.circle.badge.exclamationmark.
[[nodiscard]] bool isKnownSymbol(std::string_view systemName);

// An <svg> element, hidden from assistive technology (the text beside it carries the meaning).
// An unknown name gives a dashed square of the same size.
[[nodiscard]] std::string symbolSvg(std::string_view systemName, FontWeight weight);

}  // namespace ui
