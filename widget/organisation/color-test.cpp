#include "widget/organisation/color.h"

#include <gtest/gtest.h>

#include "widget/organisation/brand.h"
#include "widget/organisation/grapheme.h"

namespace {

// U+1F44D thumbs up with U+1F3FD, a skin-tone modifier: two code points, one character.
constexpr std::string_view thumbsUp = "\U0001F44D\U0001F3FD";

std::optional<QueltColor> rgb(unsigned value) {
    return QueltColor{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1.0};
}

TEST(ColorFromHex, ReadsSixHexDigitsAfterAnUnexaminedFirstCharacter) {
    struct Row {
        std::string text;
        std::optional<QueltColor> color;
    };
    const Row rows[] = {
        {"#3B82F6", QueltColor{59 / 255.0, 130 / 255.0, 246 / 255.0, 1.0}},
        {"#ffffff", QueltColor{1, 1, 1, 1}},
        {"#000000", QueltColor{0, 0, 0, 1}},
        {"#aBcDeF", rgb(0xABCDEF)},
        {"x00FF00", QueltColor{0, 1, 0, 1}},  // the first character is not looked at
        {std::string(thumbsUp) + "123456", rgb(0x123456)},
        {"e\u0301"
         "123456",
         rgb(0x123456)},                // "e" with a combining acute: one character
        {"\r\n123456", rgb(0x123456)},  // CR LF is one character too
        {"#GGGGGG", std::nullopt},
        {"#ABCDE", std::nullopt},
        {"#ABCDEF0", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#12345" + std::string(thumbsUp), std::nullopt},  // seven characters, not all hex digits
        {"#123456\u0301", std::nullopt},                   // seven characters, the last is "6" + mark
        {"#12345\u0301", std::nullopt},                    // six characters
        {"#12345\xff", std::nullopt},                      // a stray byte is a character of its own
    };
    for (const auto& row : rows) EXPECT_EQ(colorFromHex(row.text), row.color) << row.text;
    EXPECT_EQ(colorFromHex(std::nullopt), std::nullopt);
}

// Like a standard unsigned parser, one leading "+" is read; unlike strtoul, nothing else that it
// would skip or accept is: no "-" (which strtoul negates), no "0x" prefix, no spaces.
TEST(ColorFromHex, SignsAndPrefixes) {
    struct Row {
        const char* text;
        std::optional<QueltColor> color;
    };
    const Row rows[] = {
        {"#+12345", rgb(0x012345)}, {"#+FFFFF", rgb(0x0FFFFF)}, {"#++1234", std::nullopt}, {"#-12345", std::nullopt},
        {"#-00000", std::nullopt},  {"#0x1234", std::nullopt},  {"#0X1234", std::nullopt}, {"# 12345", std::nullopt},
        {"#\t12345", std::nullopt}, {"#12345 ", std::nullopt},  {"#1234+5", std::nullopt}, {"#12 345", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(colorFromHex(row.text), row.color) << row.text;
}

TEST(Grapheme, CountsUserPerceivedCharacters) {
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemeCount("#123abc"), 7u);
    EXPECT_EQ(graphemeCount("a\r\nb"), 3u);
    EXPECT_EQ(graphemeCount("задача"), 6u);
    EXPECT_EQ(graphemeCount(thumbsUp), 1u);
    EXPECT_EQ(graphemeCount("\xff\xfe\xd0"), 3u);                                // ill-formed UTF-8: one per stray byte
    EXPECT_EQ(graphemeCount("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1u);  // a family, joined
    EXPECT_EQ(graphemeCount("\U0001F1F7\U0001F1FA\U0001F1E9\U0001F1EA"), 2u);    // two flags
    EXPECT_EQ(firstGraphemeSize(""), 0u);
    EXPECT_EQ(firstGraphemeSize("ab"), 1u);
    EXPECT_EQ(firstGraphemeSize("\r\n"), 2u);
    EXPECT_EQ(firstGraphemeSize(std::string(thumbsUp) + "1"), thumbsUp.size());
    EXPECT_EQ(firstGraphemeSize("#\u20E3"), 4u);  // "#" with the enclosing keycap mark
}

TEST(Brand, AccentIsOneConstant) {
    EXPECT_EQ(Brand::accent(), (QueltColor{1.0, 0.408, 0.02, 1.0}));
    EXPECT_EQ(&Brand::accent(), &Brand::accent());
}

}  // namespace
