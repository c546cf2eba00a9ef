// The host against clients that send too much, too slowly or not at all: bounded memory, refused
// oversized requests, a deadline on every request, and pages that stay prompt beside such clients.
#include "widget/host/page-server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "widget/host/testing/raw-client.h"
#include "widget/host/testing/served-board.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

long residentKilobytes() {
    std::ifstream status{"/proc/self/status"};
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

struct Exchange {
    std::string answer;    // what the host sent back before it closed or we stopped
    std::size_t sent = 0;  // bytes of the request the host took
    bool closed = false;   // the host ended the connection
};

// Waits for `condition`, which nothing announces, checking it every few milliseconds; true when it
// held within `limit`.
template <typename Condition>
bool eventually(Condition condition, Clock::duration limit = 20s) {
    for (auto deadline = Clock::now() + limit; !condition();) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

int statusOf(const std::string& answer) {
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return -1;
    return std::stoi(answer.substr(9, 3));
}

// A flood is refused with `status`, or cut off without a word: the host closes while the flood
// still comes, and TCP then resets the connection, which may take the refusal's bytes with it.
void expectRefused(const Exchange& result, int status) {
    if (result.answer.empty())
        EXPECT_TRUE(result.closed) << "neither refused nor cut off";
    else
        EXPECT_EQ(statusOf(result.answer), status) << result.answer.substr(0, 200);
}

// Sends `head`, then `filler` until `total` bytes are out, reading whatever the host answers in
// between; stops at the first complete status line, at the host closing, or after `limit`.
Exchange flood(int port, const std::string& head, const std::string& filler, std::size_t total,
               std::string_view tail = {}, Clock::duration limit = 60s) {
    Exchange result;
    int fd = connectTo(port);
    if (fd < 0) return result;
    std::string pending = head;
    std::size_t fillerSent = 0;
    bool tailQueued = false;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (pending.empty() && fillerSent < total) {
            pending = filler;
            fillerSent += filler.size();
        } else if (pending.empty() && !tailQueued) {
            pending = std::string{tail};
            tailQueued = true;
        }
        pollfd p{fd, short(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        if (p.revents & POLLIN) {
            char buffer[4096];
            auto got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) {
                result.closed = true;
                break;
            }
            result.answer.append(buffer, std::size_t(got));
            if (result.answer.find("\r\n\r\n") != std::string::npos) break;
        } else if (p.revents & POLLOUT) {
            auto put = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put < 0 && errno != EAGAIN) {
                result.closed = true;
                break;
            }
            if (put > 0) {
                result.sent += std::size_t(put);
                pending.erase(0, std::size_t(put));
            }
        } else if (p.revents & (POLLERR | POLLHUP)) {
            result.closed = true;
            break;
        }
    }
    ::close(fd);
    return result;
}

// One whole request on a fresh connection; the answer up to the host closing or `limit`.
std::string roundTrip(int port, const std::string& request, Clock::duration limit = 10s) {
    auto result = flood(port, request, "", 0, {}, limit);
    return result.answer;
}

struct PageServerLimitsTest : testing::Test {
    ServedBoard served;
    WidgetBoard& board = served.board;

    void start(PageServerLimits limits = {}) {
        board.draw = [](const TasksEntry&, std::size_t, const ToggleLooks&) {
            return DrawnWidget{"<b>task</b>", {CompleteTaskIntent{"card 1", "done"}}};
        };
        resetBoard(board, 1);
        showEntry(board, 0, TasksEntry{Instant{0}, SignedOutContent{}, std::nullopt});
        PageServerRoutes routes;
        routes.widgetNames = {"small"};
        routes.galleryPage = [](const PageContext&) { return std::string{"gallery"}; };
        routes.widgetPage = [](std::size_t, const WidgetFrame& frame, const PageContext&) { return frame.html; };
        routes.runToggle = [](std::size_t, CompleteTaskIntent) {};
        ASSERT_TRUE(served.start(routes, "secret", limits));
    }
    void SetUp() override { start(); }
    void TearDown() override { served.stop(); }

    std::string host() const { return served.hostHeader(); }
    std::string pageRequest() const {
        return "GET /widget/small HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n";
    }
};

TEST_F(PageServerLimitsTest, HeaderFloodIsRefusedAndMemoryStaysBounded) {
    auto before = residentKilobytes();
    std::string lines;
    for (int i = 0; i < 4096; ++i) lines += "X-A: b\r\n";
    auto result = flood(served.port, "GET /widget/small HTTP/1.1\r\nHost: " + host() + "\r\n", lines, 64u << 20);
    auto grown = residentKilobytes() - before;
    expectRefused(result, 431);
    EXPECT_LT(result.sent, std::size_t{8} << 20) << "the host went on reading the head";
    EXPECT_LT(grown, 32 * 1024) << "kB grown";
    EXPECT_NE(roundTrip(served.port, pageRequest()).find("<b>task</b>"), std::string::npos);
}

TEST_F(PageServerLimitsTest, ChunkedPostOverTheCapIsRefusedAndMemoryStaysBounded) {
    auto before = residentKilobytes();
    std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    auto result = flood(served.port,
                        "POST /toggle HTTP/1.1\r\nHost: " + host() +
                            "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
                        chunk, 64u << 20, "0\r\n\r\n");
    auto grown = residentKilobytes() - before;
    expectRefused(result, 413);
    EXPECT_LT(result.sent, std::size_t{8} << 20) << "the host went on reading the body";
    EXPECT_LT(grown, 32 * 1024) << "kB grown";
}

TEST_F(PageServerLimitsTest, DeclaredLengthOverTheCapIsRefusedBeforeTheBody) {
    auto answer = roundTrip(served.port, "POST /toggle HTTP/1.1\r\nHost: " + host() +
                                             "\r\nContent-Type: application/json\r\nContent-Length: 600000000\r\n\r\n");
    EXPECT_EQ(statusOf(answer), 413) << answer;
}

// A NUL in a header value never reaches the routes whole: the HTTP library ends the value there.
// The routes refuse one that does (host-routes-test).
TEST_F(PageServerLimitsTest, ASecondHostIsABadRequest) {
    std::string twoHosts =
        "GET /widget/small HTTP/1.1\r\nHost: " + host() + "\r\nHost: evil.example\r\nConnection: close\r\n\r\n";
    std::string sameTwice =
        "GET /widget/small HTTP/1.1\r\nHost: " + host() + "\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n";
    for (const auto& request : {twoHosts, sameTwice}) {
        auto answer = roundTrip(served.port, request);
        EXPECT_EQ(statusOf(answer), 400) << answer;
        EXPECT_EQ(answer.find("<b>task</b>"), std::string::npos);
    }
    EXPECT_EQ(statusOf(roundTrip(served.port, pageRequest())), 200);
}

// Idle and dripping connections and open event streams take no turn from the pages: a page comes
// while every one of them is still there, the dripping ones still short of the end of their heads.
TEST_F(PageServerLimitsTest, PagesAreServedBesideIdleDrippingAndStreamingClients) {
    std::vector<int> idle, dripping, streams;
    for (int i = 0; i < 64; ++i) idle.push_back(connectTo(served.port));
    for (int i = 0; i < 24; ++i) {
        int fd = connectTo(served.port);
        std::string request = "GET /events/small HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
        (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        streams.push_back(fd);
    }
    for (int fd : streams) EXPECT_NE(readFor(fd, 10s, "\r\n\r\n").find("200"), std::string::npos);
    for (int i = 0; i < 40; ++i) {
        int fd = connectTo(served.port);
        std::string start = "GET /widget/small HTTP/1.1\r\nHost: " + host() + "\r\n";
        (void)!::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        dripping.push_back(fd);
    }
    auto drip = [&] {
        for (int fd : dripping) EXPECT_EQ(::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT), 11);
    };
    drip();
    auto answer = roundTrip(served.port, pageRequest(), 20s);
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_NE(answer.find("<b>task</b>"), std::string::npos);
    // The dripping clients were taken and are still waited for: nothing came back to them.
    drip();
    for (int fd : dripping) EXPECT_FALSE(answered(fd));
    for (auto* list : {&idle, &dripping, &streams})
        for (int fd : *list) ::close(fd);
}

// Streams with nothing to send wait without a thread each; a new drawing wakes every one of them.
TEST_F(PageServerLimitsTest, EveryWaitingStreamGetsTheNewDrawing) {
    auto seen = served.frame(0).version;
    std::vector<int> streams;
    for (int i = 0; i < 6; ++i) {
        int fd = connectTo(served.port);
        std::string request =
            "GET /events/small?run=run1&since=" + std::to_string(seen) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
        (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        streams.push_back(fd);
    }
    // A stream's head goes out when it opens; it then has nothing to send and waits.
    for (int fd : streams) EXPECT_NE(readFor(fd, 10s, "\r\n\r\n").find("200"), std::string::npos);
    served.show(0, TasksEntry{Instant{5}, UnavailableContent{}, std::nullopt});
    for (int fd : streams) {
        auto got = readFor(fd, 10s, "event: widget");
        EXPECT_NE(got.find("\"version\":" + std::to_string(seen + 1)), std::string::npos) << got;
        ::close(fd);
    }
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator{"/proc/self/fd"}) ++count;
    return count;
}

// Pages that close leave no stream behind: the host sees an idle stream's client hang up and frees
// its slot then, not at its next write (the keep-alive, 25 s on). Were slots kept, the host would
// refuse new streams from the 257th page on.
TEST_F(PageServerLimitsTest, ClosedPagesGiveTheirStreamsBackAtOnce) {
    auto openStreamsNow = [&] { return served.onLoop([&] { return openStreams(*served.server); }); };
    auto descriptorsBefore = openDescriptors();
    for (int batch = 0; batch < 6; ++batch) {
        std::vector<int> pages;
        for (int i = 0; i < 50; ++i) pages.push_back(sendGet(served.port, "/events/small"));
        for (int fd : pages) EXPECT_NE(readFor(fd, 10s, "\n\n").find("event: widget"), std::string::npos);
        for (int fd : pages) ::close(fd);
        ASSERT_TRUE(eventually([&] { return openStreamsNow() == 0; }, 10s)) << "batch " << batch;
    }
    EXPECT_LE(openDescriptors(), descriptorsBefore + 5);
    int next = sendGet(served.port, "/events/small");
    auto answer = readFor(next, 10s, "\n\n");
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_NE(answer.find("event: widget"), std::string::npos) << answer;
    ::close(next);
}

TEST_F(PageServerLimitsTest, ARequestThatTakesTooLongIsCutOff) {
    served.stop();
    PageServerLimits limits;
    limits.requestDeadline = 1s;
    start(limits);
    int fd = connectTo(served.port);
    std::string start = "GET /widget/small HTTP/1.1\r\nHost: " + host() + "\r\n";
    (void)!::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    auto began = Clock::now();
    bool cut = false;
    while (!cut && Clock::now() - began < 8s) {
        if (::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL) < 0) cut = true;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[512];
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) cut = true;
        }
    }
    ::close(fd);
    EXPECT_TRUE(cut);
    EXPECT_LT(Clock::now() - began, 6s);
    EXPECT_EQ(statusOf(roundTrip(served.port, pageRequest())), 200);
}

// A closed page's stream gives back its descriptor and connection when the hang-up is seen, not
// when some other connection's deadline next wakes the server.
TEST_F(PageServerLimitsTest, ClosedStreamsReleaseTheirDescriptorsBesideAnIdleConnection) {
    served.stop();
    PageServerLimits limits;
    limits.requestDeadline = 120s;
    start(limits);
    int page = connectTo(served.port);  // an idle keep-alive connection, its page read
    std::string request = "GET /widget/small HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
    (void)!::send(page, request.data(), request.size(), MSG_NOSIGNAL);
    ASSERT_NE(readFor(page, 10s, "<b>task</b>").find("<b>task</b>"), std::string::npos);
    auto before = openDescriptors();
    std::vector<int> pages;
    for (int i = 0; i < 64; ++i) pages.push_back(sendGet(served.port, "/events/small"));
    for (int fd : pages) EXPECT_NE(readFor(fd, 10s, "\n\n").find("event: widget"), std::string::npos);
    EXPECT_GE(openDescriptors(), before + 64);
    for (int fd : pages) ::close(fd);
    EXPECT_TRUE(eventually([&] { return openDescriptors() <= before; }, 30s))
        << openDescriptors() - before << " descriptors held";
    ::close(page);
}

// Request heads are refused with 431 from 16 KB on, as the limits say.
TEST_F(PageServerLimitsTest, HeadsOverTheLimitAreRefused) {
    struct Case {
        std::size_t padding;
        int status;
    } cases[] = {{1'000, 200}, {15'500, 200}, {16'500, 431}, {20'000, 431}, {23'500, 431}, {30'000, 431}};
    for (auto c : cases) {
        auto request = "GET /widget/small HTTP/1.1\r\nHost: " + host() + "\r\nX-Pad: " + std::string(c.padding, 'p') +
                       "\r\nConnection: close\r\n\r\n";
        auto answer = roundTrip(served.port, request);
        EXPECT_EQ(statusOf(answer), c.status) << c.padding << " bytes: " << answer.substr(0, 100);
    }
}

}  // namespace
