#pragma once
// JSON string literals.

#include <string>
#include <string_view>

// Appends the text as a JSON string: quote and backslash escaped, control characters (below
// U+0020) as \u00XX, valid UTF-8 passed through, each ill-formed UTF-8 sequence as U+FFFD.
void appendJsonString(std::string& out, std::string_view utf8);
