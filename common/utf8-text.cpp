#include "common/utf8-text.h"

#include <algorithm>

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

Utf8Sequence nextUtf8Sequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80) return {1, true};
    // Bytes to follow the lead, and the range of the first of them: narrower after E0, ED, F0 and
    // F4, which is what rules out overlong forms, surrogates and values above U+10FFFF.
    std::size_t following = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i <= following; ++i) {
        if (i >= text.size()) return {i, false};
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < low || byte > high) return {i, false};
        low = 0x80;
        high = 0xBF;
    }
    return {following + 1, true};
}

bool isUtf8(std::string_view text) {
    while (!text.empty()) {
        const auto sequence = nextUtf8Sequence(text);
        if (!sequence.wellFormed) return false;
        text.remove_prefix(sequence.length);
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto sequence = nextUtf8Sequence(text);
        if (sequence.wellFormed)
            out.append(text.substr(0, sequence.length));
        else
            out.append(replacementCharacter);
        text.remove_prefix(sequence.length);
    }
    return out;
}
