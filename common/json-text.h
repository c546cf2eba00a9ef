#pragma once
// The one writer of JSON text by hand, for output whose exact bytes matter: compact, members in
// the order written, numbers in their shortest round-trip form. nlohmann-json reads all of our
// JSON, but writes the same text several times slower (bench/data/entry-json-bench.cpp) and, for
// about one fractional time in three thousand, with a digit more than the shortest form.

#include <string>
#include <string_view>

// Appends `text` as a JSON string: '"' and '\' escaped, \b \f \n \r \t in their short form, other
// controls as \u00XX, everything else as it is; each ill-formed UTF-8 part becomes U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// The same, for text that must be written exactly as it is: false (and `out` unspecified) when
// `text` is not well-formed UTF-8.
[[nodiscard]] bool appendExactJsonString(std::string& out, std::string_view text);

// Appends the shortest decimal form that reads back as the same double ("763743600",
// "763637400.25", "1e+21"). False for NaN and infinities, which JSON cannot hold.
[[nodiscard]] bool appendJsonNumber(std::string& out, double value);

// Appends `"name":` and `value` as an exact JSON string (false when `value` is not well-formed
// UTF-8), with the one comma rule of the hand writers: a comma first unless the object was just
// opened (`out` ends in '{').
[[nodiscard]] bool appendExactJsonMember(std::string& out, std::string_view name, std::string_view value);
