/*
 * Checks the exact bytes of the JSON writers for strings, numbers and members. The same tables go
 * through the replacing and the exact string writer: they must agree on well-formed text, and on
 * ill-formed text one puts in U+FFFD while the other refuses.
 */
#include "common/json-text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

using namespace std::string_view_literals;

std::string quoted(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

std::optional<std::string> exactlyQuoted(std::string_view text) {
    std::string out;
    // A refused text leaves `out` unspecified, so it is dropped and only the refusal is passed on.
    if (!appendExactJsonString(out, text)) return std::nullopt;
    return out;
}

struct Case {
    std::string_view text;
    std::string_view json;
};

TEST(JsonText, StringsEscapeOnlyWhatJsonNeeds) {
    // The sv suffix keeps the text with a NUL whole; as a plain literal it would end there. U+007F
    // and U+2028 stand unescaped, since JSON requires escapes only for the quote, the backslash
    // and controls below U+0020.
    const Case cases[] = {
        {"", R"("")"},
        {"ru.quelt.app", R"("ru.quelt.app")"},
        {"Задача №1 — «готово» 🙂", "\"Задача №1 — «готово» 🙂\""},
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\x01\x1f\0x"sv, R"("\u0001\u001f\u0000x")"},
        {"\x7f", "\"\x7f\""},
        {"\u2028", "\"\u2028\""},
        {"\U0001F3A4 mic", "\"\U0001F3A4 mic\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoted(c.text), c.json) << c.text;
        EXPECT_EQ(exactlyQuoted(c.text), c.json) << c.text;
    }
}

TEST(JsonText, IllFormedUtf8BecomesOneReplacementPerMaximalPart) {
    // A maximal part is the longest start of a valid sequence: E2 82 is one and gives one
    // replacement, but 80 cannot follow E0, so E0 80 AF gives three. "a\xff" is split from "b"
    // because a hex escape would take the b as one more digit.
    const Case cases[] = {
        {"a\xff"
         "b",
         "\"a\uFFFD"
         "b\""},                                               // a byte that never starts a sequence
        {"\xc3", "\"\uFFFD\""},                                // cut short at the end
        {"ok\xd0\x20", "\"ok\uFFFD \""},                       // cut short by a space
        {"\xe2\x82x", "\"\uFFFDx\""},                          // one maximal part, one replacement
        {"\xf0\x9f\x99", "\"\uFFFD\""},                        // three bytes of four
        {"\xc0\xaf", "\"\uFFFD\uFFFD\""},                      // overlong
        {"\xe0\x80\xaf", "\"\uFFFD\uFFFD\uFFFD\""},            // overlong
        {"\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},            // a surrogate
        {"\xf4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},  // above U+10FFFF
        {"\"\x80\n", "\"\\\"\uFFFD\\n\""},                     // escapes around a replacement
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoted(c.text), c.json) << c.text;
        EXPECT_EQ(exactlyQuoted(c.text), std::nullopt) << c.text;
    }
}

TEST(JsonText, NumbersInShortestRoundTripForm) {
    struct NumberCase {
        double value;
        const char* text;
    };
    // The exponent form appears where it is shorter: 1e21 written out would take 22 digits.
    for (auto c :
         {NumberCase{763743600, "763743600"}, NumberCase{763637400.25, "763637400.25"}, NumberCase{0.1, "0.1"},
          NumberCase{-978307200.5, "-978307200.5"}, NumberCase{1e21, "1e+21"},
          // Times that a writer without the shortest form puts a digit more on.
          NumberCase{443253659.127471, "443253659.127471"}, NumberCase{214913261.3162276, "214913261.3162276"}}) {
        std::string out;
        ASSERT_TRUE(appendJsonNumber(out, c.value));
        EXPECT_EQ(out, c.text);
    }
    std::string out;
    EXPECT_FALSE(appendJsonNumber(out, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(appendJsonNumber(out, std::numeric_limits<double>::quiet_NaN()));
}

// The rule looks at the last character of `out`, so it holds again after the nested brace and "a"
// gets no comma. The comma before "nested" is written by hand, as the helper adds only members
// with string values.
TEST(JsonText, MembersTakeACommaExceptRightAfterTheBrace) {
    std::string out = "{";
    EXPECT_TRUE(appendExactJsonMember(out, "id", "t1"));
    EXPECT_TRUE(appendExactJsonMember(out, "title", "Задача \"1\""));
    out += ",\"nested\":{";
    EXPECT_TRUE(appendExactJsonMember(out, "a", ""));
    out += "}}";
    EXPECT_EQ(out, R"({"id":"t1","title":"Задача \"1\"","nested":{"a":""}})");
}

TEST(JsonText, AMemberWithIllFormedTextIsRefused) {
    std::string out = "{";
    // C3 opens a sequence of two bytes, and '(' cannot be its second.
    EXPECT_FALSE(appendExactJsonMember(out, "title", "\xC3("));
}

}  // namespace
