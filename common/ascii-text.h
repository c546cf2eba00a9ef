#pragma once
// ASCII case, for the names protocols compare without case (HTTP header names, media types): only
// A-Z and a-z fold; every other byte, UTF-8 included, must match exactly. And hexadecimal digits.

#include <optional>
#include <string_view>

[[nodiscard]] constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

[[nodiscard]] constexpr bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

[[nodiscard]] constexpr bool asciiStartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && asciiEqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The value of a hexadecimal digit (0-9, a-f, A-F); absent for any other byte.
[[nodiscard]] constexpr std::optional<unsigned> asciiHexValue(char c) {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
    return std::nullopt;
}
