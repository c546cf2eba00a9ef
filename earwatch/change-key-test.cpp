/*
 * Compares the keys of small user lists to pin down what counts as a change: pid, identifier and
 * number of entries do, while registry order and Unicode composition do not.
 */
#include "earwatch/change-key.h"

#include <gtest/gtest.h>

namespace {

TEST(ChangeKey, IgnoresRegistryOrder) {
    EXPECT_EQ(changeKey({MicUser{20, "b"}, MicUser{10, "a"}, MicUser{-1, ""}}),
              changeKey({MicUser{-1, ""}, MicUser{10, "a"}, MicUser{20, "b"}}));
}

TEST(ChangeKey, EmptyListHasNoEntries) { EXPECT_TRUE(changeKey({}).entries.empty()); }

TEST(ChangeKey, Entries) {
    // The order is that of the texts, and "-" sorts before "2".
    EXPECT_EQ(changeKey({MicUser{20, "b"}, MicUser{-1, "a"}}).entries, (std::vector<std::string>{"-1:a", "20:b"}));
}

TEST(ChangeKey, DiffersWhenSomethingReportedChanges) {
    const ChangeKey before = changeKey({MicUser{10, "a"}});
    EXPECT_NE(before, changeKey({MicUser{11, "a"}}));  // restarted under a new pid
    EXPECT_NE(before, changeKey({MicUser{10, "b"}}));
    // Equal users are not merged, so a duplicate makes a different key.
    EXPECT_NE(before, changeKey({MicUser{10, "a"}, MicUser{10, "a"}}));
    EXPECT_NE(before, changeKey({}));
}

TEST(ChangeKey, CanonicallyEqualIdentifiersGiveEqualKeys) {
    // One side spells the accented letter as a single code point, the other as e plus a combining
    // accent.
    EXPECT_EQ(changeKey({MicUser{10, "caf\u00e9"}}), changeKey({MicUser{10, "cafe\u0301"}}));
}

TEST(ChangeKey, CommaInsideAnIdentifierIsNotASeparator) {
    // Joined with "," both would read "1:a,2:b".
    EXPECT_NE(changeKey({MicUser{1, "a,2:b"}}), changeKey({MicUser{1, "a"}, MicUser{2, "b"}}));
}

}  // namespace
