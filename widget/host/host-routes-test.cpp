#include "widget/host/host-routes.h"

#include <gtest/gtest.h>

namespace {

struct HostRoutesTest : testing::Test {
    WidgetBoard board;
    HostSite site;
    int toggles = 0;

    void SetUp() override {
        board.draw = [](const TasksEntry&, std::size_t, const std::vector<CompleteTaskIntent>&) {
            return DrawnWidget{"<b>task</b>", {CompleteTaskIntent{"card 1", "done"}}};
        };
        resetBoard(board, 1);
        showEntry(board, 0, TasksEntry{Instant{0}, SignedOutContent{}, std::nullopt});
        site.board = &board;
        site.port = 8123;
        site.maxStreams = 1;
        site.context = PageContext{"nonce", "secret"};
        site.routes.widgetNames = {"small"};
        site.routes.galleryPage = [](const PageContext&) { return std::string{"gallery"}; };
        site.routes.widgetPage = [](std::size_t, const WidgetFrame& frame, const PageContext&) { return frame.html; };
        site.routes.runToggle = [this](std::size_t, CompleteTaskIntent) { ++toggles; };
    }

    HostRequest get(std::string path,
                    std::vector<std::pair<std::string, std::string>> headers = {{"Host", "127.0.0.1:8123"}}) {
        return HostRequest{"GET", std::move(path), "", std::move(headers), ""};
    }
};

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

TEST_F(HostRoutesTest, PathsAndMethods) {
    EXPECT_EQ(answerRequest(site, get("/")).body, "gallery");
    EXPECT_EQ(answerRequest(site, get("/widget/small")).body, "<b>task</b>");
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
    request.query = "x=1&since=7";
    auto first = answerRequest(site, request);
    ASSERT_TRUE(first.stream);
    EXPECT_EQ(first.stream->seenVersion, 7u);
    EXPECT_EQ(answerRequest(site, request).status, 503);
    endStream(site);
    request.query = "since=-1";
    auto second = answerRequest(site, request);
    ASSERT_TRUE(second.stream);
    EXPECT_EQ(second.stream->seenVersion, 0u);
    endStream(site);
}

TEST_F(HostRoutesTest, ATokenSentTwiceIsNoToken) {
    auto version = std::to_string(currentFrame(board, 0).version);
    HostRequest post{"POST",
                     "/toggle",
                     "",
                     {{"Host", "127.0.0.1:8123"}, {"X-Quelt-Token", "secret"}},
                     R"({"widget":"small","version":)" + version + R"(,"toggle":0})"};
    auto twice = post;
    twice.headers.emplace_back("x-quelt-token", "secret");
    EXPECT_EQ(answerRequest(site, twice).status, 403);
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(answerRequest(site, post).status, 202);
    EXPECT_EQ(toggles, 1);
}

}  // namespace
