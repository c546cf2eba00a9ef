#pragma once
// Percent-encoding for URLs the widget builds (request URLs and its own deep links).

#include <string>
#include <string_view>

// True for what stands as it is: an ASCII letter or digit, or a byte in `kept`.
[[nodiscard]] bool standsUnencoded(char c, std::string_view kept);

// Appends `text`: ASCII letters and digits and the bytes in `kept` as they are, every other byte as
// %XX with upper-case hex digits.
void appendPercentEncoded(std::string& out, std::string_view text, std::string_view kept);
