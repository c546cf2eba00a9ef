/*
 * Pins the JSON string and number writers to exact output and checks what they refuse, with
 * `quoted` turning the append-style call into an optional so that one comparison covers both
 * success and text.
 */
#include "widget/data/json-text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

std::optional<std::string> quoted(std::string_view text) {
    std::string out;
    if (!appendJsonString(out, text)) return std::nullopt;
    return out;
}

TEST(JsonText, StringsEscapeOnlyWhatJsonNeeds) {
    EXPECT_EQ(quoted(""), "\"\"");
    EXPECT_EQ(quoted("Задача №1 — «готово» 🙂"), "\"Задача №1 — «готово» 🙂\"");
    EXPECT_EQ(quoted("a\"b\\c/d"), R"("a\"b\\c/d")");
    EXPECT_EQ(quoted("\b\f\n\r\t"), R"("\b\f\n\r\t")");
    // The length of 4 is passed because a plain literal would end at the NUL in the middle.
    EXPECT_EQ(quoted(std::string_view{"\x01\x1f\0x", 4}), R"("\u0001\u001f\u0000x")");
    EXPECT_EQ(quoted("\x7f"), "\"\x7f\"");
}

TEST(JsonText, StringsMustBeUtf8) {
    for (const char* bad : {"\xff", "a\x80", "\xd0", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                            "\xf0\x9f\x99", "ok\xd0\x20"})
        EXPECT_FALSE(quoted(bad)) << bad;
}

TEST(JsonText, NumbersInShortestRoundTripForm) {
    struct Case {
        double value;
        const char* text;
    };
    // 1e21 comes out in exponent form because that takes 5 characters against 22 digits.
    for (auto c : {Case{763743600, "763743600"}, Case{763637400.25, "763637400.25"}, Case{0.1, "0.1"},
                   Case{-978307200.5, "-978307200.5"}, Case{1e21, "1e+21"}}) {
        std::string out;
        ASSERT_TRUE(appendJsonNumber(out, c.value));
        EXPECT_EQ(out, c.text);
    }
    std::string out;
    EXPECT_FALSE(appendJsonNumber(out, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(appendJsonNumber(out, std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
