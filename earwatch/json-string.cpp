#include "earwatch/json-string.h"

#include "earwatch/unicode-text.h"

namespace {

void appendControlEscape(std::string& out, unsigned char c) {
    constexpr char hex[] = "0123456789abcdef";
    out += "\\u00";
    out += hex[c >> 4];
    out += hex[c & 0x0F];
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    // Once the text is well-formed UTF-8, only ASCII bytes need escaping: every byte of a longer
    // sequence is 0x80 or above.
    const std::string utf8 = validUtf8(text);
    out += '"';
    for (char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += byte;
        } else if (c < 0x20) {
            appendControlEscape(out, c);
        } else {
            out += byte;
        }
    }
    out += '"';
}
