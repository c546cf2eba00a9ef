/*
 * Pins down which Host and Origin texts pass for a given port, and how host secrets are made and
 * compared. The whole text has to match, so other letter case, a missing port or something after
 * the port is enough to refuse it.
 */
#include "widget/host/host-guard.h"

#include <gtest/gtest.h>

namespace {

// The IPv6 loopback address counts only in its brackets.
TEST(HostGuard, HostHeaderMustNameThisLoopbackPort) {
    struct Case {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:8123", true},
        {"localhost:8123", true},
        {"127.0.0.1:8124", false},
        {"127.0.0.1", false},
        {"evil.example:8123", false},
        {"LOCALHOST:8123", false},
        {"127.0.0.1:8123.evil", false},
        {"", false},
        {"[::1]:8123", true},
        {"[::1]:8124", false},
        {"::1:8123", false},
        {"[::2]:8123", false},
    };
    for (auto c : cases) EXPECT_EQ(isAllowedHostHeader(c.host, 8123), c.allowed) << c.host;
}

// An empty origin passes, but the literal text null does not; scheme and port have to match as
// well.
TEST(HostGuard, OriginHeaderIsOptionalButMustBeOurs) {
    EXPECT_TRUE(isAllowedOriginHeader("", 9000));
    EXPECT_TRUE(isAllowedOriginHeader("http://127.0.0.1:9000", 9000));
    EXPECT_TRUE(isAllowedOriginHeader("http://localhost:9000", 9000));
    EXPECT_TRUE(isAllowedOriginHeader("http://[::1]:9000", 9000));
    EXPECT_FALSE(isAllowedOriginHeader("null", 9000));
    EXPECT_FALSE(isAllowedOriginHeader("http://127.0.0.1:9001", 9000));
    EXPECT_FALSE(isAllowedOriginHeader("https://127.0.0.1:9000", 9000));
}

TEST(HostGuard, SecretsAreFreshAndCompareExactly) {
    auto a = makeHostSecret();
    auto b = makeHostSecret();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(secretsEqual(a, a));
    EXPECT_FALSE(secretsEqual(a, b));
    // One character short: unequal length alone must give false.
    EXPECT_FALSE(secretsEqual(a.substr(1), a));
    EXPECT_FALSE(secretsEqual("", a));
}

}  // namespace
