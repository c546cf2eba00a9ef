#pragma once
// UTF-8 as the rest of the tree checks and repairs it: one walker, so that every writer agrees on
// what is well-formed and on how much of a broken sequence one U+FFFD stands for.

#include <cstddef>
#include <string>
#include <string_view>

struct Utf8Sequence {
    std::size_t length = 0;  // at least 1
    bool wellFormed = false;
};

// The sequence at the start of `text` (not empty): a well-formed one, or else its maximal
// ill-formed part, the longest prefix that could have begun a well-formed sequence (at least one
// byte). Overlong forms, surrogates and code points above U+10FFFF are ill-formed.
// Inline: the JSON writer calls it for every character outside ASCII.
[[nodiscard]] inline Utf8Sequence nextUtf8Sequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80) return {1, true};
    // Bytes to follow the lead, and the range of the first of them: narrower after E0, ED, F0 and
    // F4, which is what rules out overlong forms, surrogates and values above U+10FFFF.
    std::size_t following = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i <= following; ++i) {
        if (i >= text.size()) return {i, false};
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < low || byte > high) return {i, false};
        low = 0x80;
        high = 0xBF;
    }
    return {following + 1, true};
}

[[nodiscard]] inline bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

[[nodiscard]] bool isUtf8(std::string_view text);

// The text with each maximal ill-formed part replaced by U+FFFD.
[[nodiscard]] std::string validUtf8(std::string_view text);

inline constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";
