/*
 * Runs a page server on a loopback port and talks to it with a real HTTP client, then tests two of
 * its helpers, addAnswerHeaders and causeToSay, without a server. The fixture draws one known
 * toggle, starts the server with simple text routes, and has runToggle append to `ran`, so a test
 * can compare the status a client got with the action that really ran. Versions tie the parts
 * together: a toggle post must name the version now drawn, and a stream sends what is newer than
 * its `since`.
 */
#include "widget/host/page-server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <microhttpd.h>

#include <future>

#include "widget/host/testing/served-board.h"

namespace {

// Gives one toggle whatever the entry, so toggle 0 exists and toggle 1 is already out of range.
DrawnWidget drawOneToggle(const TasksEntry&, std::size_t, const ToggleLooks& looks) {
    CompleteTaskIntent intent{"card 1", "done"};
    return DrawnWidget{looks.on.empty() ? "<b>task</b>" : "<b>pending</b>", {intent}};
}

struct PageServerTest : testing::Test {
    ServedBoard served;
    // Refers into `served`, so it must stay declared after it: members are initialised in
    // declaration order.
    WidgetBoard& board = served.board;
    std::string secret = "s3cret-s3cret-s3cret";
    std::mutex ranMutex;
    std::vector<std::pair<std::size_t, CompleteTaskIntent>> ran;

    void SetUp() override {
        board.draw = drawOneToggle;
        // Two slots for the two widget names below: "small" is index 0 and "large" is index 1.
        // Only index 0 is given an entry.
        resetBoard(board, 2);
        showEntry(board, 0, TasksEntry{Instant{0}, SignedOutContent{}, std::nullopt});
        PageServerRoutes routes;
        routes.widgetNames = {"small", "large"};
        routes.galleryPage = [](const PageContext& c) { return "gallery " + c.nonce; };
        routes.widgetPage = [](std::size_t index, const WidgetFrame& frame, const PageContext& c) {
            return "widget " + std::to_string(index) + " v" + std::to_string(frame.version) + " " + frame.html +
                   " token=" + c.secret;
        };
        routes.runToggle = [this](std::size_t index, CompleteTaskIntent intent) {
            std::lock_guard lock{ranMutex};
            ran.emplace_back(index, intent);
        };
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(served.start(routes, secret));
    }
    void TearDown() override { served.stop(); }

    httplib::Client client() {
        httplib::Client c{"127.0.0.1", served.port};
        c.set_connection_timeout(5);
        c.set_read_timeout(30);
        return c;
    }
    std::string hostHeader() const { return served.hostHeader(); }

    // An empty `origin` sends no Origin header at all, rather than an empty one. The result is -1
    // when no answer came back, which matches no expected status.
    int postToggle(const std::string& token, const std::string& body, const std::string& origin = "") {
        httplib::Headers headers{{"X-Quelt-Token", token}};
        if (!origin.empty()) headers.emplace("Origin", origin);
        auto res = client().Post("/toggle", headers, body, "application/json");
        return res ? res->status : -1;
    }
};

TEST_F(PageServerTest, ServesPagesWithPolicyOnlyToItsOwnHost) {
    auto c = client();
    auto page = c.Get("/widget/small");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<b>task</b>"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(c.Get("/widget/huge")->status, 404);
    EXPECT_EQ(c.Get("/nothing")->status, 404);

    // One host has a foreign name with the right port, the other the right address with port 1, so
    // name and port must both match. The refusal must not carry the widget's text either.
    for (std::string host : {"evil.example:" + std::to_string(served.port), std::string{"127.0.0.1:1"}}) {
        auto res = c.Get("/widget/small", httplib::Headers{{"Host", host}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 421) << host;
        EXPECT_EQ(res->body.find("task"), std::string::npos);
    }
}

TEST_F(PageServerTest, ForgedTogglePostsAreRefusedAndRunNothing) {
    auto version = std::to_string(served.frame(0).version);
    // With version 2 this reads {"widget":"small","version":2,"toggle":0}. The cases below each
    // spoil the token, the origin or the body; `secret + "x"` shows that a token merely starting
    // with the secret is not enough.
    auto good = R"({"widget":"small","version":)" + version + R"(,"toggle":0})";
    auto origin = "http://127.0.0.1:" + std::to_string(served.port);
    struct Case {
        std::string token, body, origin;
    } cases[] = {
        {"", good, ""},
        {"wrong", good, ""},
        {secret + "x", good, ""},
        {secret, good, "http://evil.example"},
        {secret, R"({"widget":"small","version":)" + version + R"(,"toggle":1})", ""},
        {secret, R"({"widget":"small","version":999,"toggle":0})", ""},
        {secret, R"({"widget":"large","version":0,"toggle":0})", ""},
        {secret, R"({"widget":"nope","version":)" + version + R"(,"toggle":0})", ""},
        {secret, R"({"widget":"small","version":-1,"toggle":0})", ""},
        {secret, "not json", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(postToggle(c.token, c.body, c.origin), 403) << c.token << " " << c.body;
    // A 403 alone would not prove that the action was held back.
    EXPECT_TRUE(ran.empty());
    // The same body passes with the right token and the server's own origin, so the refusals above
    // came from what was spoiled.
    EXPECT_EQ(postToggle(secret, good, origin), 202);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].second, (CompleteTaskIntent{"card 1", "done"}));
    // A second click on it while its action is on its way is answered, and runs nothing more.
    EXPECT_EQ(postToggle(secret, good), 202);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(PageServerTest, StreamDeliversNewDrawings) {
    auto seen = served.frame(0).version;
    std::promise<std::string> firstEvent;
    // The Get blocks for as long as the stream is open, so it needs its own thread.
    std::thread reader{[&] {
        std::string got;
        bool done = false;
        client().Get("/events/small?run=run1&since=" + std::to_string(seen), [&](const char* data, size_t size) {
            got.append(data, size);
            // A blank line ends an event, and an event may arrive in pieces, so the text is
            // gathered until one is seen. `done` keeps set_value to a single call; a second would
            // throw.
            if (!done && got.find("\n\n") != std::string::npos) {
                done = true;
                firstEvent.set_value(got);
            }
            // Returning false makes the client drop the stream, which ends the Get and lets the
            // join below return.
            return !done;
        });
    }};
    // This may happen before or after the request arrives. If before, readStream finds a version
    // above `since` and sends it; if after, serverWait sees the drawing count change and wakes a
    // parked stream.
    served.show(0, TasksEntry{Instant{5}, UnavailableContent{}, std::nullopt});
    auto event = firstEvent.get_future().get();
    reader.join();
    // rfind from position 0 can match only at the start, so this is a "starts with" check.
    EXPECT_EQ(event.rfind("event: widget\ndata: {", 0), 0u) << event;
    EXPECT_NE(event.find("\"version\":" + std::to_string(seen + 1)), std::string::npos) << event;
}

// A page goes out with all of its headers, its policy above all, or not at all.
TEST(AnswerHeaders, AnAnswerWhoseHeadersCannotAllBeSetIsNotSent) {
    struct Case {
        std::string contentType;
        std::vector<std::pair<std::string, std::string>> headers;
        // Whether addAnswerHeaders must succeed. An empty content type is simply left out; a line
        // break, an empty value or a space in a name fails the whole answer, even after an earlier
        // header was set.
        bool sent;
    } cases[] = {
        {"text/html; charset=utf-8", {{"Content-Security-Policy", "default-src 'none'"}, {"X-A", "b"}}, true},
        {"", {}, true},
        {"text/html", {{"Content-Security-Policy", "default-src 'none'\r\nX-Injected: 1"}}, false},
        {"text/html", {{"X-A", "b"}, {"Content-Security-Policy", ""}}, false},
        {"text/html\n", {{"Content-Security-Policy", "default-src 'none'"}}, false},
        {"text/html", {{"Bad Name", "x"}}, false},
    };
    for (const auto& c : cases) {
        auto* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        ASSERT_NE(response, nullptr);
        HostAnswer answer{200, c.contentType, "", c.headers, std::nullopt};
        auto added = addAnswerHeaders(*response, answer);
        EXPECT_EQ(added.has_value(), c.sent) << (c.headers.empty() ? c.contentType : c.headers.back().second);
        if (!added) {
            EXPECT_FALSE(added.error().empty());
        }
        // The response was never queued, so this releases the only reference to it.
        MHD_destroy_response(response);
    }
}

// Each cause of a refusal is said once, whatever came before it, up to a bound.
TEST(CauseLog, EachCauseIsSaidOnceUpToABound) {
    CauseLog log;
    // With room for 3, "a", "b" and "c" fill the log and "c" carries the closing note. After that
    // "d" is dropped although it is new.
    log.bound = 3;
    struct Step {
        const char* cause;
        const char* said;  // null: nothing
    } steps[] = {
        {"a", "a"},     {"a", nullptr}, {"b", "b"}, {"a", nullptr}, {"c", "c (further causes are not shown)"},
        {"d", nullptr}, {"b", nullptr},
    };
    // The steps share one log, so their order matters: the second "a" after "b" shows that the
    // whole log is searched, not just the last cause.
    for (const auto& step : steps) {
        auto said = causeToSay(log, step.cause);
        if (step.said)
            EXPECT_EQ(said, std::optional<std::string>{step.said}) << step.cause;
        else
            EXPECT_FALSE(said) << step.cause;
    }
}

}  // namespace
