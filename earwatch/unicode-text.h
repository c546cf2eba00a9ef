#pragma once
// Text helpers for identifiers that come from other processes.

#include <string>
#include <string_view>

// The text with every ill-formed UTF-8 sequence (each maximal ill-formed part) replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// The canonical composition (NFC) of the text, as valid UTF-8. Comparing two results byte by byte
// orders them by Unicode scalar values.
std::string composedText(std::string_view text);
