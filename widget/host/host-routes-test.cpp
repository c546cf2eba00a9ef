/*
 * Passes hand-built requests to answerRequest and checks the status, headers and body that come
 * back. The fixture joins a board with one widget to a site whose drawing, pages and toggle are
 * stubs, so the word task in a body shows that the drawing went out. Widget pages come back whole,
 * while for the gallery and for streams the answer carries a marker, and the content comes from
 * galleryAnswer and streamEventText.
 */
#include "widget/host/host-routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct HostRoutesTest : testing::Test {
    WidgetBoard board;
    HostSite site;
    int toggles = 0;

    void SetUp() override {
        // The stub ignores the entry it is given, so even the signed-out entry below yields a task
        // and one toggle, number 0.
        board.draw = [](const TasksEntry&, std::size_t, const ToggleLooks&) {
            return DrawnWidget{"<b>task</b>", {CompleteTaskIntent{"card 1", "done"}}};
        };
        resetBoard(board, 1);
        showEntry(board, 0, TasksEntry{Instant{0}, SignedOutContent{}, std::nullopt});
        site.board = &board;
        site.port = 8123;
        // One place is enough to show the cap, but a test that opens a stream must call endStream
        // before it asks for another, or it gets 503.
        site.maxStreams = 1;
        site.secret = "secret";
        site.run = "run1";
        site.nonces = seededNonceSource().value();
        site.routes.widgetNames = {"small"};
        // Both page stubs end in a space and the nonce, which lets a test cut the nonce out again.
        site.routes.galleryPage = [](const PageContext& c) { return "gallery " + c.nonce; };
        site.routes.widgetPage = [](std::size_t, const WidgetFrame& frame, const PageContext& c) {
            return frame.html + " " + c.nonce;
        };
        site.routes.runToggle = [this](std::size_t, CompleteTaskIntent) { ++toggles; };
    }

    // Headers passed in replace the default Host instead of adding to it, so an empty list makes a
    // request without one.
    HostRequest get(std::string path,
                    std::vector<std::pair<std::string, std::string>> headers = {{"Host", "127.0.0.1:8123"}}) {
        return HostRequest{"GET", std::move(path), "", std::move(headers), ""};
    }
};

// A missing or foreign Host gives 421; a repeated one gives 400 even when both values agree. The
// explicit length 19 (14 characters, a zero byte, then evil) keeps the zero in the string; without
// it the text would end at 8123 and pass.
TEST_F(HostRoutesTest, TheHostHeaderMustComeOnceAndWhole) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    } cases[] = {
        {{{"Host", "127.0.0.1:8123"}}, 200},
        {{{"host", "localhost:8123"}}, 200},
        {{{"Host", std::string{"127.0.0.1:8123\0evil", 19}}}, 400},
        {{{"Host", "127.0.0.1:8123"}, {"Host", "evil.example"}}, 400},
        {{{"Host", "127.0.0.1:8123"}, {"HOST", "127.0.0.1:8123"}}, 400},
        {{{"Host", "evil.example:8123"}}, 421},
        {{}, 421},
    };
    for (const auto& c : cases) {
        auto answer = answerRequest(site, get("/widget/small", c.headers));
        EXPECT_EQ(answer.status, c.status) << (c.headers.empty() ? "" : c.headers.back().second);
        if (c.status != 200) {
            EXPECT_EQ(answer.body.find("task"), std::string::npos);
        }
    }
}

TEST_F(HostRoutesTest, APageLoadsNothingFromOutsideAndIsFramedOnlyByItsOwnOrigin) {
    auto answer = answerRequest(site, get("/widget/small"));
    auto policy = std::ranges::find(answer.headers, std::string{"Content-Security-Policy"},
                                    &std::pair<std::string, std::string>::first);
    // Asserted, because the checks below dereference the iterator.
    ASSERT_NE(policy, answer.headers.end());
    using testing::HasSubstr;
    EXPECT_THAT(policy->second, HasSubstr("default-src 'none'"));
    EXPECT_THAT(policy->second, HasSubstr("script-src 'nonce-"));
    EXPECT_THAT(policy->second, HasSubstr("connect-src 'self'"));
    EXPECT_THAT(policy->second, HasSubstr("frame-ancestors 'self'"));
    // Without http or an asterisk the policy can name neither an absolute web address nor a
    // wildcard source.
    EXPECT_THAT(policy->second, testing::Not(HasSubstr("http")));
    EXPECT_THAT(policy->second, testing::Not(HasSubstr("*")));
}

TEST_F(HostRoutesTest, PathsAndMethods) {
    // The answer for the gallery is just a flag; its page is made separately by galleryAnswer.
    EXPECT_TRUE(answerRequest(site, get("/")).gallery);
    EXPECT_THAT(galleryAnswer(site).body, testing::StartsWith("gallery "));
    EXPECT_THAT(answerRequest(site, get("/widget/small")).body, testing::StartsWith("<b>task</b> "));
    // A widget name has to match whole, so an empty name or a further path segment gives 404. A
    // known path with the wrong method gives 405.
    EXPECT_EQ(answerRequest(site, get("/widget/huge")).status, 404);
    EXPECT_EQ(answerRequest(site, get("/widget/")).status, 404);
    EXPECT_EQ(answerRequest(site, get("/widget/small/x")).status, 404);
    EXPECT_EQ(answerRequest(site, get("/nothing")).status, 404);
    EXPECT_EQ(answerRequest(site, get("/toggle")).status, 405);
    auto post = get("/widget/small");
    post.method = "POST";
    EXPECT_EQ(answerRequest(site, post).status, 405);
}

TEST_F(HostRoutesTest, StreamsStartAfterTheSeenVersionAndAreCapped) {
    auto request = get("/events/small");
    request.query = "x=1&since=7&run=run1";
    auto first = answerRequest(site, request);
    ASSERT_TRUE(first.stream);
    // The 7 is taken over because run names this site's own run; the unknown x is ignored.
    EXPECT_EQ(first.stream->seenVersion, 7u);
    EXPECT_FALSE(first.stream->introduce);
    EXPECT_EQ(answerRequest(site, request).status, 503);
    endStream(site);
    request.query = "since=-1&run=run1";
    auto second = answerRequest(site, request);
    ASSERT_TRUE(second.stream);
    // A negative since falls back to 0. The stream is granted at all because endStream freed the
    // place.
    EXPECT_EQ(second.stream->seenVersion, 0u);
    endStream(site);
}

// A page of an earlier run of the host (restarted by the shell) counted other versions, and holds
// an old secret: its stream starts with the current drawing and this run's secret.
TEST_F(HostRoutesTest, AStreamOfAnotherRunIsIntroducedAfresh) {
    // Another run, no run, a longer value and a parameter that merely starts with run: none of
    // them matches, so since=7 is dropped.
    for (std::string query : {"since=7&run=run0", "since=7", "since=7&run=run1x", "since=7&runs=run1"}) {
        auto request = get("/events/small");
        request.query = query;
        auto answer = answerRequest(site, request);
        ASSERT_TRUE(answer.stream) << query;
        EXPECT_EQ(answer.stream->seenVersion, 0u) << query;
        EXPECT_TRUE(answer.stream->introduce) << query;
        endStream(site);
    }
    // Given the site, the event carries run and token; without it the token stays out.
    auto event = streamEventText(currentFrame(board, 0), &site);
    EXPECT_THAT(event, testing::HasSubstr(R"("run":"run1")"));
    EXPECT_THAT(event, testing::HasSubstr(R"("token":"secret")"));
    EXPECT_THAT(streamEventText(currentFrame(board, 0)), testing::Not(testing::HasSubstr("token")));
}

// "same-site" is refused too: on the loopback every other port's page is the same site.
TEST_F(HostRoutesTest, RequestsFromAnotherSiteGetNothingOnEveryRoute) {
    int galleries = 0;
    site.routes.galleryWanted = [&] { ++galleries; };
    // The value is matched exactly, so other letter case or an empty text is refused, and so is a
    // header sent twice with a good value. A header name in lower case is understood.
    struct Case {
        std::vector<std::pair<std::string, std::string>> extra;
        bool allowed;
    } cases[] = {
        {{}, true},
        {{{"Sec-Fetch-Site", "none"}}, true},
        {{{"sec-fetch-site", "same-origin"}}, true},
        {{{"Sec-Fetch-Site", "same-site"}}, false},
        {{{"Sec-Fetch-Site", "cross-site"}}, false},
        {{{"Sec-Fetch-Site", "Same-Origin"}}, false},
        {{{"Sec-Fetch-Site", ""}}, false},
        {{{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Site", "same-origin"}}, false},
    };
    // Toggle posts quote the board's current version, so a refusal below is due to the
    // Sec-Fetch-Site header.
    auto version = std::to_string(currentFrame(board, 0).version);
    for (const auto& c : cases) {
        for (std::string path : {"/", "/widget/small", "/events/small", "/toggle"}) {
            auto request = get(path);
            request.headers.insert(request.headers.end(), c.extra.begin(), c.extra.end());
            if (path == "/toggle") {
                request.method = "POST";
                request.headers.emplace_back("X-Quelt-Token", "secret");
                request.body = R"({"widget":"small","version":)" + version + R"(,"toggle":0})";
            }
            auto answer = answerRequest(site, request);
            // Closed at once, or the next allowed case would meet the cap of one stream.
            if (answer.stream) endStream(site);
            std::string what = path + " " + (c.extra.empty() ? "" : c.extra.front().second);
            if (c.allowed) {
                EXPECT_LT(answer.status, 300) << what;
                continue;
            }
            EXPECT_EQ(answer.status, 403) << what;
            EXPECT_FALSE(answer.gallery || answer.stream) << what;
            EXPECT_THAT(answer.body, testing::Not(testing::HasSubstr("task"))) << what;
        }
    }
    EXPECT_EQ(toggles, 1);  // the allowed ones: the first claims, the rest find it pending
}

// A person who follows a link to the host from another site (or a `file://` document, or a local
// development page) gets a page that says where the widget lives: drawn from nothing of the user's,
// at no cost. Whatever a page of another site loads, streams or posts stays refused.
TEST_F(HostRoutesTest, ALinkFromAnotherSiteGetsAPageThatCostsNothing) {
    int galleries = 0;
    site.routes.galleryWanted = [&] { ++galleries; };
    // Only a GET or HEAD that navigates a whole document gets the page. The path of a known widget
    // is kept as the target; an unknown widget or a stream path falls back to the root, so
    // /widget/huge is answered 200 here, though it gives 404 without the fetch headers.
    struct Case {
        std::string method, path, fetchSite, mode, destination;
        std::string target;  // where the page points; empty: refused
    } cases[] = {
        {"GET", "/", "cross-site", "navigate", "document", "/"},
        {"GET", "/widget/small", "cross-site", "navigate", "document", "/widget/small"},
        {"GET", "/widget/small", "same-site", "navigate", "document", "/widget/small"},
        {"HEAD", "/widget/small", "cross-site", "navigate", "document", "/widget/small"},
        {"GET", "/widget/huge", "cross-site", "navigate", "document", "/"},
        {"GET", "/events/small", "cross-site", "navigate", "document", "/"},
        {"GET", "/widget/small", "cross-site", "navigate", "iframe", ""},
        {"GET", "/widget/small", "cross-site", "no-cors", "document", ""},
        {"GET", "/widget/small", "cross-site", "cors", "empty", ""},
        {"GET", "/events/small", "cross-site", "cors", "empty", ""},
        {"GET", "/widget/small", "cross-site", "", "", ""},
        {"POST", "/toggle", "cross-site", "navigate", "document", ""},
        {"POST", "/widget/small", "cross-site", "navigate", "document", ""},
    };
    for (const auto& c : cases) {
        auto request = get(c.path);
        request.method = c.method;
        request.headers.emplace_back("Sec-Fetch-Site", c.fetchSite);
        // Empty means that the header is left out, not that it is sent empty.
        if (!c.mode.empty()) request.headers.emplace_back("Sec-Fetch-Mode", c.mode);
        if (!c.destination.empty()) request.headers.emplace_back("Sec-Fetch-Dest", c.destination);
        // The post carries the right token, so its refusal comes from the site it was sent from,
        // not from a missing secret.
        if (c.method == "POST") {
            request.headers.emplace_back("X-Quelt-Token", "secret");
            request.body = R"({"widget":"small","version":1,"toggle":0})";
        }
        auto answer = answerRequest(site, request);
        auto what = c.method + " " + c.path + " " + c.mode + " " + c.destination;
        EXPECT_FALSE(answer.gallery || answer.stream) << what;
        EXPECT_THAT(answer.body, testing::Not(testing::HasSubstr("task"))) << what;
        EXPECT_THAT(answer.body, testing::Not(testing::HasSubstr("secret"))) << what;
        if (c.target.empty()) {
            EXPECT_EQ(answer.status, 403) << what;
            continue;
        }
        EXPECT_EQ(answer.status, 200) << what;
        EXPECT_EQ(answer.contentType, "text/html; charset=utf-8") << what;
        // The link is relative to the host, and the full address with the port has to appear as
        // well.
        EXPECT_THAT(answer.body, testing::HasSubstr("href=\"" + c.target + "\"")) << what;
        EXPECT_THAT(answer.body, testing::HasSubstr("http://127.0.0.1:8123" + c.target)) << what;
        EXPECT_THAT(answer.body, testing::HasSubstr("lang=\"ru\"")) << what;
        auto policy =
            std::ranges::find(answer.headers, "Content-Security-Policy", &std::pair<std::string, std::string>::first);
        EXPECT_NE(policy, answer.headers.end()) << what;
    }
    // Answering these requests must neither ask for a gallery nor run a toggle.
    EXPECT_EQ(galleries, 0);
    EXPECT_EQ(toggles, 0);
}

TEST_F(HostRoutesTest, WithoutNoncesNoPageGoesOut) {
    // With no nonce source the answer is an error, not a page that lacks a nonce.
    site.nonces.reset();
    auto answer = answerRequest(site, get("/widget/small"));
    EXPECT_EQ(answer.status, 500);
    EXPECT_THAT(answer.body, testing::Not(testing::HasSubstr("task")));
}

TEST_F(HostRoutesTest, EveryPageHasANonceOfItsOwn) {
    auto first = answerRequest(site, get("/widget/small"));
    auto second = answerRequest(site, get("/widget/small"));
    // Takes what follows the last space: a body ending in "task abc" gives abc.
    auto nonceOf = [](const HostAnswer& answer) { return answer.body.substr(answer.body.rfind(' ') + 1); };
    ASSERT_FALSE(nonceOf(first).empty());
    EXPECT_NE(nonceOf(first), nonceOf(second));
    // The policy has to name the nonce that is in the body, or the browser would block the page's
    // own scripts.
    for (const auto& answer : {first, second, galleryAnswer(site)}) {
        auto policy =
            std::ranges::find(answer.headers, "Content-Security-Policy", &std::pair<std::string, std::string>::first);
        ASSERT_NE(policy, answer.headers.end());
        EXPECT_THAT(policy->second, testing::HasSubstr("'nonce-" + nonceOf(answer) + "'"));
    }
}

TEST_F(HostRoutesTest, ATokenSentTwiceIsNoToken) {
    auto version = std::to_string(currentFrame(board, 0).version);
    HostRequest post{"POST",
                     "/toggle",
                     "",
                     {{"Host", "127.0.0.1:8123"}, {"X-Quelt-Token", "secret"}},
                     R"({"widget":"small","version":)" + version + R"(,"toggle":0})"};
    // Both values are right and the two names differ just in letter case, yet the pair is refused.
    auto twice = post;
    twice.headers.emplace_back("x-quelt-token", "secret");
    EXPECT_EQ(answerRequest(site, twice).status, 403);
    EXPECT_EQ(toggles, 0);
    // The same post with a single token still succeeds, so the refused one did not claim the
    // toggle.
    EXPECT_EQ(answerRequest(site, post).status, 202);
    EXPECT_EQ(toggles, 1);
}

}  // namespace
