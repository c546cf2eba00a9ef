/*
 * Writes JSON strings and numbers onto the end of a caller's string. The string writer alternates
 * between copying a run that needs no escape and writing one escape, until the input is used up.
 * Bytes from 0x80 up go through the UTF-8 check as the run is measured, so a malformed sequence is
 * found before its run is copied.
 */
#include "widget/data/json-text.h"

#include <charconv>
#include <cmath>

namespace {

// Length of the UTF-8 sequence at the start of `text`, or 0 when it is malformed (overlong forms,
// surrogates and code points above U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    // Reads the first byte unchecked, so `text` must not be empty.
    unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could lead only overlong forms: C0 AF would spell
    // U+002F, which takes one byte.
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        // ED A0 80 would decode to U+D800, the first surrogate.
        if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
        // F4 90 80 80 would be U+110000, one past the last code point.
        if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

bool appendJsonString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        // Runs of text that needs no escape, checked for UTF-8, go out in one piece.
        std::size_t run = 0;
        while (run < text.size()) {
            auto c = static_cast<unsigned char>(text[run]);
            if (c < 0x20 || c == '"' || c == '\\') break;
            if (c < 0x80) {
                ++run;
                continue;
            }
            auto length = utf8SequenceLength(text.substr(run));
            if (length == 0) return false;
            run += length;
        }
        out.append(text.substr(0, run));
        text.remove_prefix(run);
        if (text.empty()) break;

        char c = text.front();
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        }
        text.remove_prefix(1);
    }
    out += '"';
    return true;
}

bool appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return false;
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc{}) return false;
    // to_chars writes no terminating NUL, so the text is bounded by `end`.
    out.append(buffer, end);
    return true;
}
