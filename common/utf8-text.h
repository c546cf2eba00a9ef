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
[[nodiscard]] Utf8Sequence nextUtf8Sequence(std::string_view text);

[[nodiscard]] bool isUtf8(std::string_view text);

// The text with each maximal ill-formed part replaced by U+FFFD.
[[nodiscard]] std::string validUtf8(std::string_view text);

inline constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";
