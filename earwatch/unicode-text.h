#pragma once
// Text helpers for identifiers that come from other processes.

#include <string>
#include <string_view>

// The canonical composition (NFC) of the text, as valid UTF-8 (each ill-formed part replaced by
// U+FFFD). Comparing two results byte by byte orders them by Unicode scalar values.
[[nodiscard]] std::string composedText(std::string_view text);
