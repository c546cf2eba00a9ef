/*
 * Pins down which bytes of a path segment stay as they are, what a full request URL looks like and
 * when none is built. The cases compare whole strings, so a change to the sets of kept characters
 * shows up here.
 */
#include "widget/backend/request-url.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestUrl, SegmentEncoding) {
    EXPECT_EQ(percentEncodePathSegment("a b"), "a%20b");
    EXPECT_EQ(percentEncodePathSegment("-._~!$&'()*+,;=:@"), "-._~!$&'()*+,;=:@");
    EXPECT_EQ(percentEncodePathSegment("?#%[]\"<>\\^`{|}"), "%3F%23%25%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D");
    EXPECT_EQ(percentEncodePathSegment("зад"), "%D0%B7%D0%B0%D0%B4");
    // The explicit length keeps the NUL byte, at which a view of the plain literal would end.
    EXPECT_EQ(percentEncodePathSegment(std::string_view{"\0\x7f", 2}), "%00%7F");
    // The id stays one segment: no slash, and no dot segment that a server would resolve.
    EXPECT_EQ(percentEncodePathSegment("a/b"), "a%2Fb");
    EXPECT_EQ(percentEncodePathSegment("../../users/me"), "..%2F..%2Fusers%2Fme");
    EXPECT_EQ(percentEncodePathSegment(".."), "%2E%2E");
    EXPECT_EQ(percentEncodePathSegment("."), "%2E");
    EXPECT_EQ(percentEncodePathSegment("..."), "...");
    EXPECT_EQ(percentEncodePathSegment(".a"), ".a");
    EXPECT_EQ(percentEncodePathSegment(""), "");
}

TEST(RequestUrl, BuildsOnTheOriginAlone) {
    auto origin = *parseUrl("https://q.example:8443/");
    EXPECT_EQ(requestUrl(origin, "/api/workspaces"), "https://q.example:8443/api/workspaces");
    QueryItem query[] = {{"workspaceId", "w 1&x=y+#"}, {"limit", "50"}};
    EXPECT_EQ(requestUrl(origin, "/api/cards/my", query),
              "https://q.example:8443/api/cards/my?workspaceId=w%201%26x%3Dy%2B%23&limit=50");
    // The origin's fragment is left out, as the path "/" of the origin above is: neither leaks
    // into the request.
    auto withFragment = *parseUrl("http://localhost#frag");
    EXPECT_EQ(requestUrl(withFragment, "/api/users/me/timer"), "http://localhost/api/users/me/timer");
}

TEST(RequestUrl, NoUrlWithoutSchemeHostOrWithAnInvalidPath) {
    EXPECT_FALSE(requestUrl(*parseUrl("/just/a/path"), "/api/workspaces"));
    EXPECT_FALSE(requestUrl(*parseUrl("https:///"), "/api/workspaces"));
    // requestUrl does not encode the path, so a raw space makes the result invalid instead of
    // becoming %20.
    EXPECT_FALSE(requestUrl(*parseUrl("https://q.example"), "/api/cards/a b"));
}

}  // namespace
