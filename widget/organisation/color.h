#pragma once
// A colour: sRGB red, green, blue and opacity, each 0...1. The presentation paints with it.

#include <optional>
#include <string_view>

struct QueltColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    friend bool operator==(const QueltColor&, const QueltColor&) = default;
};

// From seven-character text such as "#3B82F6" (length in user-perceived characters). The first
// character is dropped unexamined; the other six are read as a base-16 number, one leading "+"
// allowed. Anything else (a sign "-", "0x", spaces, non-hex digits, other lengths) gives nothing.
[[nodiscard]] std::optional<QueltColor> colorFromHex(std::optional<std::string_view> text);
