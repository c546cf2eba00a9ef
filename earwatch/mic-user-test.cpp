/*
 * Checks the JSON form of users and the order in which they are reported. The order tests pass
 * through sorted, which wraps the in-place sort so that a literal list can go in and the result
 * can be matched directly.
 */
#include "earwatch/mic-user.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "earwatch/testing/mic-user-print.h"

namespace {

using ::testing::ElementsAre;

std::vector<MicUser> sorted(std::vector<MicUser> users) {
    sortForReport(users);
    return users;
}

TEST(MicUserJson, CompactWithPidFirst) {
    EXPECT_EQ(micUsersJson({}), "[]");
    EXPECT_EQ(micUsersJson({MicUser{4242, "pacat"}}), R"([{"pid":4242,"bundleId":"pacat"}])");
    // Covers the default pid of -1 and the largest 32-bit one; an empty identifier is written as
    // "", not left out.
    EXPECT_EQ(micUsersJson({MicUser{-1, ""}, MicUser{2147483647, "a"}}),
              R"([{"pid":-1,"bundleId":""},{"pid":2147483647,"bundleId":"a"}])");
}

TEST(MicUserJson, BundleIdIsEscaped) {
    EXPECT_EQ(micUsersJson({MicUser{1, "a\"b\\c\nd"}}), R"([{"pid":1,"bundleId":"a\"b\\c\nd"}])");
}

// Pid 1 of "ru.a.x" comes after pid 30 of "ru.a": the pid counts only between equal identifiers.
TEST(ReportOrder, EmptyBundleIdFirstThenByBundleIdThenPid) {
    EXPECT_THAT(sorted({MicUser{9, "ru.b"}, MicUser{30, "ru.a"}, MicUser{5, ""}, MicUser{10, "ru.a"},
                        MicUser{-1, "ru.a"}, MicUser{1, "ru.a.x"}}),
                ElementsAre(MicUser{5, ""}, MicUser{-1, "ru.a"}, MicUser{10, "ru.a"}, MicUser{30, "ru.a"},
                            MicUser{1, "ru.a.x"}, MicUser{9, "ru.b"}));
}

TEST(ReportOrder, PidsCompareAsSignedNumbers) {
    EXPECT_THAT(sorted({MicUser{100, "a"}, MicUser{9, "a"}, MicUser{-1, "a"}}),
                ElementsAre(MicUser{-1, "a"}, MicUser{9, "a"}, MicUser{100, "a"}));
}

// Both spellings compose to the same key, so pid 10 goes before 20. The users keep their original
// spelling, as the expected list shows.
TEST(ReportOrder, CanonicallyEqualTextsAreEqual) {
    const std::string composed = "caf\u00e9";     // é as one scalar
    const std::string decomposed = "cafe\u0301";  // e + combining acute
    EXPECT_THAT(sorted({MicUser{20, composed}, MicUser{10, decomposed}, MicUser{15, "cag"}}),
                ElementsAre(MicUser{10, decomposed}, MicUser{20, composed}, MicUser{15, "cag"}));
}

TEST(ReportOrder, ScalarValuesNotUtf16Units) {
    // U+FF61 sorts before U+1F600 by scalar value; UTF-16 code units would put the surrogate pair first.
    const std::string halfwidth = "\uff61";
    const std::string emoji = "\U0001F600";
    EXPECT_THAT(sorted({MicUser{1, emoji}, MicUser{2, halfwidth}}),
                ElementsAre(MicUser{2, halfwidth}, MicUser{1, emoji}));
}

}  // namespace
