#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text, as ICU's character
// break rules find them.

#include <cstddef>
#include <string_view>

// The number of user-perceived characters in `text`.
[[nodiscard]] std::size_t graphemeCount(std::string_view text);

// The length in bytes of the first user-perceived character; 0 for empty text.
[[nodiscard]] std::size_t firstGraphemeSize(std::string_view text);
