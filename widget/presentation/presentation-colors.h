/*
 * Copies a colour's four components, opacity included, into the toolkit's sRGB colour, and offers
 * the brand accent already converted.
 */
#pragma once
// The organisation's colours as toolkit colours.

#include "widget/organisation/brand.h"
#include "widget/organisation/color.h"
#include "widget/presentation/toolkit/view-toolkit.h"

[[nodiscard]] inline ui::Color toolkitColor(const QueltColor& color) {
    return ui::Color::srgb(color.red, color.green, color.blue, color.opacity);
}

[[nodiscard]] inline ui::Color brandAccent() { return toolkitColor(Brand::accent()); }
