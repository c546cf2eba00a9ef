/*
 * Checks the UTF-8 walker on single sequences, then the repair and the check built on it. The
 * lengths expected of the walker fix how many bytes one replacement character stands for in the
 * repaired texts.
 */
#include "common/utf8-text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Text, SequencesAndTheirMaximalIllFormedParts) {
    struct Case {
        std::string_view text;
        std::size_t length;
        bool wellFormed;
    };
    // In E2 82 x the lead wants two more bytes; 82 fits and x does not, so the broken part is 2
    // bytes long and x is left for the next sequence.
    const Case cases[] = {
        {"a", 1, true},
        {"ё", 2, true},
        {"€", 3, true},
        {"\U0010FFFF", 4, true},
        {"\xed\x9f\xbf", 3, true},  // U+D7FF, the last before the surrogates
        {"\x80", 1, false},
        {"\xc1\xbf", 1, false},  // overlong lead
        {"\xe2\x82", 2, false},
        {"\xe2\x82x", 2, false},
        {"\xe0\x9f\xbf", 1, false},  // overlong
        {"\xed\xa0\x80", 1, false},  // surrogate
        {"\xf0\x8f\xbf\xbf", 1, false},
        {"\xf4\x90\x80\x80", 1, false},
        {"\xf0\x9f\x99x", 3, false},
        {"\xf5\x80\x80\x80", 1, false},
    };
    for (const Case& c : cases) {
        const auto sequence = nextUtf8Sequence(c.text);
        EXPECT_EQ(sequence.length, c.length) << c.text;
        EXPECT_EQ(sequence.wellFormed, c.wellFormed) << c.text;
    }
}

TEST(Utf8Text, RepairReplacesEachIllFormedPart) {
    // ED A0 80 gives three replacements: A0 is above the 9F allowed after ED, so the lead stands
    // alone, and A0 and 80 then each fail as leads.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"plain.ascii", "plain.ascii"},
        {"Запись \U0001F3A4", "Запись \U0001F3A4"},
        {"a\xff", "a\uFFFD"},
        {"\xe2\x82x", "\uFFFDx"},
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& [text, repaired] : cases) {
        EXPECT_EQ(validUtf8(text), repaired) << text;
        EXPECT_TRUE(isUtf8(validUtf8(text)));
        EXPECT_EQ(isUtf8(text), text == repaired) << text;
    }
}

}  // namespace
