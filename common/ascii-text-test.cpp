/*
 * Checks ASCII case folding and hexadecimal digits, mostly at the borders of their ranges.
 * Equality runs over a table of pairs, prefixes and digits have tests of their own, and the
 * folding of single characters is checked while compiling.
 */
#include "common/ascii-text.h"

#include <gtest/gtest.h>

namespace {

struct CaseFold {
    std::string_view a;
    std::string_view b;
    bool equal;
};

class AsciiEqualsIgnoringCase : public testing::TestWithParam<CaseFold> {};

TEST_P(AsciiEqualsIgnoringCase, FoldsOnlyAsciiLetters) {
    auto [a, b, equal] = GetParam();
    EXPECT_EQ(asciiEqualsIgnoringCase(a, b), equal) << a << " / " << b;
    // The swapped order catches a fold applied to one side only: lowering just the first would
    // pass "HOST" against "host" and fail the reverse.
    EXPECT_EQ(asciiEqualsIgnoringCase(b, a), equal) << b << " / " << a;
}

// The pairs "@" and "`", "[" and "{", and the last bytes of the two Cyrillic letters differ by
// 0x20, just as the two cases of a letter do. A fold that flipped that bit without a range check
// would call them equal.
INSTANTIATE_TEST_SUITE_P(Cases, AsciiEqualsIgnoringCase,
                         testing::Values(CaseFold{"Content-Length", "content-length", true},
                                         CaseFold{"HOST", "host", true}, CaseFold{"", "", true},
                                         CaseFold{"host", "hosts", false}, CaseFold{"host", "hos", false},
                                         // '@' and '`' sit next to the letters; they are not letters.
                                         CaseFold{"@", "`", false}, CaseFold{"[", "{", false},
                                         // Bytes of UTF-8 never fold: Д (D0 94) against д (D0 B4).
                                         CaseFold{"\xD0\x94", "\xD0\xB4", false},
                                         CaseFold{"x-quelt-token", "X-Quelt-Token", true}));

TEST(AsciiStartsWithIgnoringCase, ComparesOnlyThePrefix) {
    EXPECT_TRUE(asciiStartsWithIgnoringCase("Content-Type: text/html", "content-type:"));
    EXPECT_TRUE(asciiStartsWithIgnoringCase("content-type:", "CONTENT-TYPE:"));
    EXPECT_TRUE(asciiStartsWithIgnoringCase("anything", ""));
    EXPECT_FALSE(asciiStartsWithIgnoringCase("content-typ", "content-type:"));
    EXPECT_FALSE(asciiStartsWithIgnoringCase("x-content-type:", "content-type:"));
}

static_assert(asciiLower('Q') == 'q' && asciiLower('q') == 'q' && asciiLower('-') == '-');

TEST(AsciiText, HexValueTakesTheSixteenDigitsInEitherCaseAndNothingElse) {
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(asciiHexValue(c), unsigned(c - '0'));
    for (char c = 'a'; c <= 'f'; ++c) EXPECT_EQ(asciiHexValue(c), unsigned(c - 'a' + 10));
    for (char c = 'A'; c <= 'F'; ++c) EXPECT_EQ(asciiHexValue(c), unsigned(c - 'A' + 10));
    // '/' and ':' stand on either side of the digits, '@' and 'G' around A-F, '`' and 'g' around
    // a-f. '\xc3' is negative where char is signed.
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xc3'}) EXPECT_FALSE(asciiHexValue(c)) << int(c);
}

}  // namespace
