/*
 * Checks the block function against a known answer, then draws a thousand nonces from one freshly
 * seeded source to check their length, alphabet and distinctness.
 */
#include "widget/host/nonce-source.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The block function's published test vector: key 00 01 … 1f, counter 1, nonce 00 00 00 09 00 00
// 00 4a 00 00 00 00.
TEST(NonceSource, TheBlockIsChaCha20) {
    std::array<std::uint32_t, 8> key{};
    // Packs four key bytes per word, lowest byte first: i = 1 gives bytes 04 05 06 07, the word
    // 0x07060504.
    for (std::uint32_t i = 0; i < 8; ++i)
        key[i] = (4 * i) | ((4 * i + 1) << 8) | ((4 * i + 2) << 16) | ((4 * i + 3) << 24);
    auto block = chachaBlock(key, 1, {0x09000000, 0x4a000000, 0});
    std::array<std::uint32_t, 16> expected{0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                           0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                           0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    EXPECT_EQ(block, expected);
}

TEST(NonceSource, NoncesAreBase64AndNeverRepeat) {
    auto source = seededNonceSource();
    ASSERT_TRUE(source) << source.error();
    auto other = seededNonceSource();
    ASSERT_TRUE(other) << other.error();
    // Both counters start at 0, so equal keys would make both sources yield the same nonces.
    EXPECT_NE(source->key, other->key);
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        auto nonce = nextNonce(*source);
        EXPECT_EQ(nonce.size(), 24u);
        // The set has no "=", since 18 bytes encode without padding.
        EXPECT_EQ(nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                  std::string::npos);
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
