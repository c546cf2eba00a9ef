/*
 * Pins down how request targets are decoded and split, including malformed escapes, for which the
 * whole result must be absent rather than partly decoded.
 */
#include "tools/demo-backend/request-target.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestTarget, DecodesPercentEscapes) {
    EXPECT_EQ(percentDecode("a%20b"), "a b");
    EXPECT_EQ(percentDecode("x/y"), "x/y");
    EXPECT_EQ(percentDecode("x%2Fy%2f"), "x/y/");
    // Two escapes form the two UTF-8 bytes of one letter; decoding works on bytes.
    EXPECT_EQ(percentDecode("%D0%B7"), "з");
    EXPECT_EQ(percentDecode("a+b"), "a+b");
    EXPECT_EQ(percentDecode(""), "");
}

TEST(RequestTarget, RejectsBrokenEscapes) {
    // Covers escapes cut short at the end and a bad digit in either position.
    for (const char* broken : {"%", "%2", "a%2", "%G0", "%0G", "abc%"}) {
        EXPECT_EQ(percentDecode(broken), std::nullopt) << broken;
    }
}

TEST(RequestTarget, SplitsPathAndQuery) {
    // The doubled "&" adds no item, while "flag" and "empty=" both give an empty value.
    auto target = splitTarget("/api/cards/my?workspaceId=ws%201&limit=50&&flag&empty=");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, "/api/cards/my");
    QueryItems expected{{"workspaceId", "ws 1"}, {"limit", "50"}, {"flag", ""}, {"empty", ""}};
    EXPECT_EQ(target->query, expected);
    EXPECT_EQ(queryValue(target->query, "limit"), "50");
    EXPECT_EQ(queryValue(target->query, "missing"), std::nullopt);
}

TEST(RequestTarget, FirstOfRepeatedItemsWins) {
    auto target = splitTarget("/p?a=1&a=2");
    ASSERT_TRUE(target);
    EXPECT_EQ(queryValue(target->query, "a"), "1");
}

TEST(RequestTarget, PathWithoutQueryAndBrokenParts) {
    auto plain = splitTarget("/api/cards/import%202023/17");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->path, "/api/cards/import 2023/17");
    EXPECT_TRUE(plain->query.empty());
    // One bad escape in the path or in the query rejects the target.
    EXPECT_EQ(splitTarget("/a%zz"), std::nullopt);
    EXPECT_EQ(splitTarget("/a?x=%"), std::nullopt);
}

}  // namespace
