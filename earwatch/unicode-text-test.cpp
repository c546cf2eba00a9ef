/*
 * Checks that composedText keeps ASCII, composes canonical equivalents and turns an ill-formed
 * byte into U+FFFD.
 */
#include "earwatch/unicode-text.h"

#include <gtest/gtest.h>

namespace {

TEST(ComposedText, ComposesAndRepairs) {
    EXPECT_EQ(composedText("plain.ascii"), "plain.ascii");
    EXPECT_EQ(composedText("cafe\u0301"), "caf\u00e9");
    EXPECT_EQ(composedText("\u212b"), "\u00c5");  // angstrom sign is canonically Å
    EXPECT_EQ(composedText("a\xff"), "a\uFFFD");
}

}  // namespace
