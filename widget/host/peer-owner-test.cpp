// The host answers only its own user. As root (CI), a client is run as "nobody" in a child process.
#include "widget/host/peer-owner.h"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>

#include "widget/host/testing/raw-client.h"
#include "widget/host/testing/served-board.h"
#include "testing/loopback-listener.h"

namespace {

using namespace std::chrono_literals;

constexpr uid_t nobody = 65534;

sockaddr_in localAddress(int fd, bool peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (peer)
        (void)::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
    else
        (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

// Runs `client` in a child process as "nobody"; returns what it wrote to its pipe. The child of a
// process with threads may only make system calls: `client` allocates nothing.
template <typename Client>
std::string asNobody(Client client) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
        client(pipeFds[1]);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return got;
}

TEST(ConnectionOwner, IsTheUserWhoOpenedTheConnection) {
    LoopbackListener listener;
    ASSERT_NE(listener.port, 0);
    int client = connectTo(listener.port);
    ASSERT_GE(client, 0);
    auto owner = connectionOwner(localAddress(client, false), localAddress(client, true));
    ASSERT_TRUE(owner) << owner.error();
    EXPECT_EQ(*owner, ::geteuid());
    auto self = localAddress(client, false);
    auto server = localAddress(client, true);
    ::close(client);
    sockaddr_in nowhere = server;
    nowhere.sin_port = htons(1);
    EXPECT_FALSE(connectionOwner(self, nowhere));  // no such connection: no owner
}

TEST(ConnectionOwner, TellsAnotherUserApart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    LoopbackListener listener;
    ASSERT_NE(listener.port, 0);
    std::atomic<bool> asked = false;
    // The child connects, says its port, and holds the connection until the parent has asked.
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    std::string reply;
    std::thread parent{[&] {
        int accepted = ::accept(listener.fd, nullptr, nullptr);
        auto owner = connectionOwner(localAddress(accepted, true), localAddress(accepted, false));
        reply = owner ? std::to_string(*owner) : owner.error();
        asked = true;
        (void)!::write(release[1], "x", 1);
        ::close(accepted);
    }};
    asNobody([&](int) {
        int fd = connectTo(listener.port);
        char byte;
        (void)!::read(release[0], &byte, 1);
        ::close(fd);
    });
    parent.join();
    ::close(release[0]);
    ::close(release[1]);
    EXPECT_TRUE(asked.load());
    EXPECT_EQ(reply, std::to_string(nobody));
}

DrawnWidget drawSecretTitle(const TasksEntry&, std::size_t, const ToggleLooks&) {
    return DrawnWidget{"<b>secret title</b>", {CompleteTaskIntent{"card 1", "done"}}};
}

// Sends `text` on a fresh connection and copies whatever comes back to `out`, for up to 3 s; system
// calls only.
void exchangeRaw(int port, const std::string& text, int out) {
    int fd = connectTo(port);
    if (fd < 0) return;
    (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    static char buffer[4096];
    for (int waited = 0; waited < 60;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            ++waited;
            continue;
        }
        auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        (void)!::write(out, buffer, std::size_t(got));
    }
    ::close(fd);
}

struct OwnerOnlyTest : testing::Test {
    ServedBoard served;
    std::atomic<int> galleries = 0;
    std::atomic<int> toggles = 0;

    void start(PageServerLimits limits = {}) {
        served.board.draw = drawSecretTitle;
        resetBoard(served.board, 1);
        showEntry(served.board, 0, TasksEntry{Instant{0}, SignedOutContent{}, std::nullopt});
        PageServerRoutes routes;
        routes.widgetNames = {"small"};
        routes.galleryWanted = [this] {
            ++galleries;
            answerWaitingGalleries(*served.server);
        };
        routes.galleryPage = [](const PageContext&) { return std::string{"secret title"}; };
        routes.widgetPage = [](std::size_t, const WidgetFrame& frame, const PageContext&) { return frame.html; };
        routes.runToggle = [this](std::size_t, CompleteTaskIntent) { ++toggles; };
        ASSERT_TRUE(served.start(routes, "s3cret", limits));
    }
    void TearDown() override { served.stop(); }

    [[nodiscard]] std::string request(const std::string& text) {
        int fd = connectTo(served.port);
        if (fd < 0) return "not connected";
        (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        auto answer = readFor(fd, 5s);
        ::close(fd);
        return answer;
    }
    std::vector<std::string> everyRoute() const {
        auto head = " HTTP/1.1\r\nHost: " + served.hostHeader() + "\r\nConnection: close\r\n";
        std::string body = R"({"widget":"small","version":1,"toggle":0})";
        return {"GET /" + head + "\r\n", "GET /widget/small" + head + "\r\n", "GET /events/small" + head + "\r\n",
                "POST /toggle" + head + "X-Quelt-Token: s3cret\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body};
    }
};

TEST_F(OwnerOnlyTest, ItsOwnUserIsAnswered) {
    start();
    for (const auto& text : everyRoute())
        EXPECT_EQ(request(text).rfind("HTTP/1.1 2", 0), 0u) << text.substr(0, text.find('\r'));
    EXPECT_EQ(galleries, 1);
    EXPECT_EQ(toggles, 1);
}

// Anyone else's connection is closed before a byte of its request is read: no page, no stream, no
// toggle, and nothing asked of the host.
TEST_F(OwnerOnlyTest, AnyoneElseGetsNothing) {
    PageServerLimits limits;
    limits.owner = ::geteuid() + 1;  // as if this process were someone else
    start(limits);
    for (const auto& text : everyRoute()) EXPECT_EQ(request(text), "") << text.substr(0, text.find('\r'));
    EXPECT_EQ(galleries, 0);
    EXPECT_EQ(toggles, 0);
}

TEST_F(OwnerOnlyTest, NobodyGetsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    start();
    auto routes = everyRoute();
    auto seen = asNobody([&](int out) {
        for (const auto& text : routes) exchangeRaw(served.port, text, out);
    });
    EXPECT_EQ(seen, "");
    EXPECT_EQ(galleries, 0);
    EXPECT_EQ(toggles, 0);
    // The host's own user is still answered.
    EXPECT_EQ(request(routes[1]).rfind("HTTP/1.1 200", 0), 0u);
}

}  // namespace
