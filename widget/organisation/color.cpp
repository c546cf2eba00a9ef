#include "widget/organisation/color.h"

#include <cstdint>

#include "common/ascii-text.h"
#include "widget/organisation/grapheme.h"

namespace {

// Base-16 digits with one optional leading "+", as an unsigned integer parser reads them, but
// without the leading spaces, "-" and "0x" that strtoul would also let through.
[[nodiscard]] std::optional<std::uint32_t> parseHex(std::string_view digits) {
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        auto digit = asciiHexValue(c);
        if (!digit) return std::nullopt;
        value = value << 4 | *digit;
    }
    return value;
}

double channel(std::uint32_t value, int shift) { return double((value >> shift) & 0xFF) / 255.0; }

}  // namespace

std::optional<QueltColor> colorFromHex(std::optional<std::string_view> text) {
    if (!text || graphemeCount(*text) != 7) return std::nullopt;
    auto value = parseHex(text->substr(firstGraphemeSize(*text)));
    if (!value) return std::nullopt;
    return QueltColor{channel(*value, 16), channel(*value, 8), channel(*value, 0), 1.0};
}
