/*
 * Checks the URL parser against a table of texts with their expected parts, then against texts it
 * must refuse. The accepted texts are also formatted again and must come back unchanged, which
 * ties parseUrl and formatUrl together as exact inverses on them. A new case therefore needs its
 * parts written just as they stand in the text, without any tidying.
 */
#include "widget/records/url.h"

#include <gtest/gtest.h>

namespace {

using std::nullopt;
using std::optional;
using std::string;

// An absent part is nullopt and a part whose delimiter is there with nothing after it is "". The
// path is a plain string because it can be empty but not absent.
struct SplitCase {
    const char* text;
    optional<string> scheme, userInfo, host, port;
    string path;
    optional<string> query, fragment;
};

TEST(Url, SplitsComponentsAndReportsEmptyDelimitedParts) {
    const SplitCase cases[] = {
        {"https://example.com", "https", nullopt, "example.com", nullopt, "", nullopt, nullopt},
        {"https://example.com:8443/", "https", nullopt, "example.com", "8443", "/", nullopt, nullopt},
        {"https://example.com/?", "https", nullopt, "example.com", nullopt, "/", "", nullopt},
        {"https://example.com?a=1&b", "https", nullopt, "example.com", nullopt, "", "a=1&b", nullopt},
        {"https://@example.com", "https", "", "example.com", nullopt, "", nullopt, nullopt},
        {"https://user:pw@example.com/", "https", "user:pw", "example.com", nullopt, "/", nullopt, nullopt},
        {"https://example.com:/", "https", nullopt, "example.com", "", "/", nullopt, nullopt},
        {"https://example.com/#", "https", nullopt, "example.com", nullopt, "/", nullopt, ""},
        {"https://example.com/a?q#f?/", "https", nullopt, "example.com", nullopt, "/a", "q", "f?/"},
        {"http://[::1]:3000/", "http", nullopt, "[::1]", "3000", "/", nullopt, nullopt},
        {"https:///", "https", nullopt, "", nullopt, "/", nullopt, nullopt},
        {"https:example.com", "https", nullopt, nullopt, nullopt, "example.com", nullopt, nullopt},
        {"//localhost:80", nullopt, nullopt, "localhost", "80", "", nullopt, nullopt},
        {"example.com/x", nullopt, nullopt, nullopt, nullopt, "example.com/x", nullopt, nullopt},
        {"localhost:8080", "localhost", nullopt, nullopt, nullopt, "8080", nullopt, nullopt},
        {"HTTPS://Example.COM", "HTTPS", nullopt, "Example.COM", nullopt, "", nullopt, nullopt},
        // Nothing is normalised: no host rewritten, no dot segment removed, no escape re-cased.
        {"http://0x7f.1/a/../%2e%2E", "http", nullopt, "0x7f.1", nullopt, "/a/../%2e%2E", nullopt, nullopt},
        {"http://local%68ost", "http", nullopt, "local%68ost", nullopt, "", nullopt, nullopt},
        {"https://xn--d1acpjx3f.xn--p1ai/%D0%B0", "https", nullopt, "xn--d1acpjx3f.xn--p1ai", nullopt, "/%D0%B0",
         nullopt, nullopt},
        {"", nullopt, nullopt, nullopt, nullopt, "", nullopt, nullopt},
    };
    for (const auto& c : cases) {
        auto url = parseUrl(c.text);
        // Ends the test at the first text that does not parse, since the checks below dereference
        // the result.
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->userInfo, c.userInfo) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        EXPECT_EQ(url->query, c.query) << c.text;
        EXPECT_EQ(url->fragment, c.fragment) << c.text;
        EXPECT_EQ(formatUrl(*url), c.text);
    }
}

TEST(Url, RejectsTextOutsideTheGrammar) {
    for (const char* text : {
             "https://exa mple.com",     // blank in host
             "https://example.com/a b",  // blank in path
             "https://example.com:80a",  // port with a letter
             "https://[::1",             // unterminated literal
             "https://[::1]x",           // junk after literal
             "https://example.com/%G1",  // bad escape
             "https://example.com/%4",   // short escape
             "https://a@b@example.com",  // "@" inside user part
             "https://exa\"mple.com",
             "https://example.com/\n",
             "1http://example.com:x",  // not a scheme, and a colon in the first segment
             "https://example.com#a#b",
         }) {
        // The text is added to the message because the loop gives no other sign of which case
        // failed.
        EXPECT_FALSE(parseUrl(text)) << text;
    }
}

}  // namespace
