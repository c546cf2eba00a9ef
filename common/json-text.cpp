/*
 * Appends JSON strings, numbers and members to a text the caller owns. Both string writers share
 * one loop and differ only in the policy for ill-formed UTF-8; a member is built from the two, its
 * name with replacements and its value exact.
 */
#include "common/json-text.h"

#include <charconv>
#include <cmath>

#include "common/utf8-text.h"

namespace {

enum class IllFormedText { refuse, replace };

void appendEscape(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
}

// Plain text is copied in runs, not byte by byte. For a"b the quote at 1 sends out "a" and its
// escape and sets `copied` to 2; the append after the loop sends "b".
bool appendString(std::string& out, std::string_view text, IllFormedText policy) {
    out += '"';
    std::size_t copied = 0;  // text before `copied` is out; text from it to `i` goes out as it is
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const auto sequence = nextUtf8Sequence(text.substr(i));
            if (sequence.wellFormed) {
                i += sequence.length;
                continue;
            }
            // The opening quote, and perhaps earlier runs, are already in `out`, which is why it
            // is of no use after a refusal.
            if (policy == IllFormedText::refuse) return false;
            out.append(text.substr(copied, i - copied));
            out.append(replacementCharacter);
            i += sequence.length;
            copied = i;
        } else if (c < 0x20 || c == '"' || c == '\\') {
            out.append(text.substr(copied, i - copied));
            appendEscape(out, c);
            copied = ++i;
        } else {
            ++i;
        }
    }
    out.append(text.substr(copied));
    out += '"';
    return true;
}

}  // namespace

// The result can be dropped: only the refusing policy returns false.
void appendJsonString(std::string& out, std::string_view text) { appendString(out, text, IllFormedText::replace); }

bool appendExactJsonString(std::string& out, std::string_view text) {
    return appendString(out, text, IllFormedText::refuse);
}

bool appendJsonNumber(std::string& out, double value) {
    // to_chars would write "inf" or "nan" for these.
    if (!std::isfinite(value)) return false;
    // The longest shortest form of a double has 24 characters, such as "-2.2250738585072014e-308".
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc{}) return false;
    out.append(buffer, end);
    return true;
}

bool appendExactJsonMember(std::string& out, std::string_view name, std::string_view value) {
    // A value that ends in '{' does not mislead this test, because its closing quote comes after
    // it.
    if (!out.empty() && out.back() != '{') out += ',';
    appendJsonString(out, name);
    out += ':';
    return appendExactJsonString(out, value);
}
