#pragma once
// Small pieces for writing compact JSON by hand, where the exact text matters (time numbers in
// their shortest round-trip form, no insignificant whitespace).

#include <string>
#include <string_view>

#include "widget/data/instant.h"

// Appends `text` as a JSON string. False (and `out` unspecified) when `text` is not valid UTF-8.
bool appendJsonString(std::string& out, std::string_view text);

// Appends the shortest decimal form that reads back as the same double ("763743600",
// "763637400.25"). False for NaN and infinities, which JSON cannot hold.
bool appendJsonNumber(std::string& out, double value);
inline bool appendTimeNumber(std::string& out, Instant at) { return appendJsonNumber(out, at.seconds); }
