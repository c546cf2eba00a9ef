/*
 * Percent-encodes text byte by byte, so a multi-byte UTF-8 character becomes several %XX groups.
 */
#include "widget/records/percent-encoding.h"

namespace {

[[nodiscard]] bool isAlphaNumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool standsUnencoded(char c, std::string_view kept) {
    return isAlphaNumeric(c) || kept.find(c) != std::string_view::npos;
}

void appendPercentEncoded(std::string& out, std::string_view text, std::string_view kept) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    for (const char c : text) {
        if (standsUnencoded(c, kept)) {
            out += c;
        } else {
            // A plain char may be negative, which would index outside hexDigits. As unsigned, 0xC3
            // splits into 12 and 3 and gives %C3.
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xF];
        }
    }
}
