#include "earwatch/json-string.h"

#include <gtest/gtest.h>

#include "earwatch/unicode-text.h"

namespace {

std::string json(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

TEST(JsonString, Escapes) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"", R"("")"},
        {"ru.quelt.app", R"("ru.quelt.app")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\bin", R"("C:\\bin")"},
        {"a/b", R"("a/b")"},
        {"\t\n\r", R"("\u0009\u000a\u000d")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"nul\0byte"sv, R"("nul\u0000byte")"},
        {"\x7f", "\"\x7f\""},
        {"Запись", "\"Запись\""},
        {"\U0001F3A4 mic", "\"\U0001F3A4 mic\""},
        {"\u2028", "\"\u2028\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json(c.input), c.expected) << c.input;
    }
}

TEST(JsonString, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        {"a\xff"
         "b",
         "\"a\uFFFD"
         "b\""},                 // a byte that never starts a sequence
        {"\xc3", "\"\uFFFD\""},  // cut short at the end
        {"\xe2\x82"
         "x",
         "\"\uFFFD"
         "x\""},                                               // one maximal part, one replacement
        {"\xc0\xaf", "\"\uFFFD\uFFFD\""},                      // overlong
        {"\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},            // a surrogate
        {"\xf4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json(c.input), c.expected);
        // The same replacement as the one applied to texts that come from the audio server.
        EXPECT_EQ(json(validUtf8(c.input)), c.expected);
    }
}

TEST(ComposedText, ComposesAndRepairs) {
    EXPECT_EQ(composedText("plain.ascii"), "plain.ascii");
    EXPECT_EQ(composedText("cafe\u0301"), "caf\u00e9");
    EXPECT_EQ(composedText("\u212b"), "\u00c5");  // angstrom sign is canonically Å
    EXPECT_EQ(composedText("a\xff"), "a\uFFFD");
}

}  // namespace
