/*
 * Both functions walk the text with nextUtf8Sequence, whose length is at least 1, so each step
 * shortens the view and the loops end.
 */
#include "common/utf8-text.h"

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
    // Only a first estimate: one bad byte becomes three, so the result can outgrow it.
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
