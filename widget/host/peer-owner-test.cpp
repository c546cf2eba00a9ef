// The host answers only its own user. As root (CI), a client is run as "nobody" in a child process.
#include "widget/host/peer-owner.h"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <linux/inet_diag.h>
#include <netinet/tcp.h>

#include <atomic>
#include <cstring>
#include <future>

#include "widget/host/testing/raw-client.h"
#include "widget/host/testing/served-board.h"
#include "testing/loopback-listener.h"

namespace {

using namespace std::chrono_literals;

constexpr uid_t nobody = 65534;

SocketEnd localAddress(int fd, bool peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (peer)
        (void)::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
    else
        (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return socketEnd(reinterpret_cast<sockaddr*>(&address), length).value_or(SocketEnd{});
}

struct OwnerLookupFixture : testing::Test {
    OwnerLookup lookup;
    void SetUp() override {
        auto opened = openOwnerLookup();
        ASSERT_TRUE(opened) << opened.error();
        lookup = *opened;
    }
    void TearDown() override { closeOwnerLookup(lookup); }
};
using ConnectionOwner = OwnerLookupFixture;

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

TEST_F(ConnectionOwner, IsTheUserWhoOpenedTheConnection) {
    LoopbackListener listener;
    ASSERT_NE(listener.port, 0);
    int client = connectTo(listener.port);
    ASSERT_GE(client, 0);
    for (int round = 0; round < 3; ++round) {  // one socket serves every lookup
        auto owner = connectionOwner(lookup, localAddress(client, false), localAddress(client, true));
        ASSERT_TRUE(owner) << owner.error();
        EXPECT_EQ(*owner, ::geteuid());
    }
    auto self = localAddress(client, false);
    auto server = localAddress(client, true);
    ::close(client);
    auto nowhere = server;
    nowhere.port = htons(1);
    EXPECT_FALSE(connectionOwner(lookup, self, nowhere));  // no such connection: no owner
}

// A dual-stack client: an IPv6 socket connected to ::ffff:127.0.0.1. The host's IPv4 listener sees
// an IPv4 peer; the kernel answers about an IPv6 socket.
TEST_F(ConnectionOwner, ADualStackClientIsItsOwnersToo) {
    LoopbackListener listener;
    ASSERT_NE(listener.port, 0);
    int client = connectTo6(listener.port, mappedLoopback());
    ASSERT_GE(client, 0);
    int accepted = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    auto seenByHost = localAddress(accepted, true);
    EXPECT_EQ(seenByHost.family, AF_INET);
    auto owner = connectionOwner(lookup, seenByHost, localAddress(accepted, false));
    ASSERT_TRUE(owner) << owner.error();
    EXPECT_EQ(*owner, ::geteuid());
    ::close(accepted);
    ::close(client);
}

TEST_F(ConnectionOwner, AnIPv6LoopbackClientIsAskedAboutAsOne) {
    int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    int client = connectTo6(ntohs(address.sin6_port), in6addr_loopback);
    ASSERT_GE(client, 0);
    auto self = localAddress(client, false);
    EXPECT_EQ(self.family, AF_INET6);
    auto owner = connectionOwner(lookup, self, localAddress(client, true));
    ASSERT_TRUE(owner) << owner.error();
    EXPECT_EQ(*owner, ::geteuid());
    ::close(client);
    ::close(listener);
}

TEST_F(ConnectionOwner, TheKernelCanTellHere) {
    EXPECT_TRUE(checkOwnerLookup(lookup, AF_INET));
    EXPECT_TRUE(checkOwnerLookup(lookup, AF_INET6));
    OwnerLookup closed;
    auto check = checkOwnerLookup(closed, AF_INET);
    ASSERT_FALSE(check);
    EXPECT_NE(check.error().find("sock_diag"), std::string::npos) << check.error();
}

// What the kernel may say about the socket asked for, and what the host makes of it.
TEST(OwnerInAnswer, OnlyALiveSocketOfTheVeryConnectionHasAnOwner) {
    SocketEnd client{AF_INET, {htonl(0x7f000001)}, htons(40000)};
    SocketEnd server{AF_INET, {htonl(0x7f000001)}, htons(8123)};
    SocketEnd client6{AF_INET6, {0, 0, 0, htonl(1)}, htons(40000)};
    SocketEnd server6{AF_INET6, {0, 0, 0, htonl(1)}, htons(8123)};
    const std::uint32_t mapped[4] = {0, 0, htonl(0xffff), htonl(0x7f000001)};
    const std::uint32_t v4[4] = {htonl(0x7f000001), 0, 0, 0};
    const std::uint32_t v6[4] = {0, 0, 0, htonl(1)};
    const std::uint32_t other[4] = {htonl(0x7f000002), 0, 0, 0};
    struct Case {
        const char* what;
        bool askedV6;
        int family;
        const std::uint32_t* source;
        std::uint16_t sourcePort;
        int state;
        unsigned inode;
        uid_t uid;
        bool owned;
    } cases[] = {
        {"open IPv4 socket", false, AF_INET, v4, 40000, TCP_ESTABLISHED, 77, 1000, true},
        {"open dual-stack socket", false, AF_INET6, mapped, 40000, TCP_ESTABLISHED, 77, 1000, true},
        {"open IPv6 socket", true, AF_INET6, v6, 40000, TCP_ESTABLISHED, 77, 1000, true},
        {"half-closed, still held", false, AF_INET, v4, 40000, TCP_FIN_WAIT2, 77, 1000, true},
        {"closed, FIN_WAIT2 leftover", false, AF_INET, v4, 40000, TCP_FIN_WAIT2, 0, 0, false},
        {"closed, TIME_WAIT leftover", false, AF_INET, v4, 40000, TCP_TIME_WAIT, 0, 0, false},
        {"established without inode", false, AF_INET, v4, 40000, TCP_ESTABLISHED, 0, 0, false},
        {"closing socket", false, AF_INET, v4, 40000, TCP_CLOSE, 77, 1000, false},
        {"listening socket", false, AF_INET, v4, 40000, TCP_LISTEN, 77, 1000, false},
        {"another port", false, AF_INET, v4, 40001, TCP_ESTABLISHED, 77, 1000, false},
        {"another address", false, AF_INET, other, 40000, TCP_ESTABLISHED, 77, 1000, false},
        {"IPv6 answer for an IPv4 question", false, AF_INET6, v6, 40000, TCP_ESTABLISHED, 77, 1000, false},
        {"IPv4 answer for an IPv6 question", true, AF_INET, v4, 40000, TCP_ESTABLISHED, 77, 1000, false},
        {"mapped answer for an IPv6 question", true, AF_INET6, mapped, 40000, TCP_ESTABLISHED, 77, 1000, false},
    };
    for (const auto& c : cases) {
        inet_diag_msg found{};
        found.idiag_family = std::uint8_t(c.family);
        found.idiag_state = std::uint8_t(c.state);
        found.idiag_inode = c.inode;
        found.idiag_uid = c.uid;
        found.id.idiag_sport = htons(c.sourcePort);
        found.id.idiag_dport = htons(8123);
        std::memcpy(found.id.idiag_src, c.source, 16);
        std::memcpy(found.id.idiag_dst, c.askedV6 ? v6 : (c.family == AF_INET6 ? mapped : v4), 16);
        auto owner = c.askedV6 ? ownerInAnswer(found, client6, server6) : ownerInAnswer(found, client, server);
        EXPECT_EQ(owner.has_value(), c.owned) << c.what;
        if (owner) {
            EXPECT_EQ(*owner, c.uid) << c.what;
        }
    }
    // The host's own end of the connection (ports the other way round) is never the client's.
    inet_diag_msg hostEnd{};
    hostEnd.idiag_family = AF_INET;
    hostEnd.idiag_state = TCP_ESTABLISHED;
    hostEnd.idiag_inode = 5;
    hostEnd.id.idiag_sport = htons(8123);
    hostEnd.id.idiag_dport = htons(40000);
    std::memcpy(hostEnd.id.idiag_src, v4, 16);
    std::memcpy(hostEnd.id.idiag_dst, v4, 16);
    EXPECT_FALSE(ownerInAnswer(hostEnd, client, server));
}

TEST(SocketEnd, AMappedAddressIsTheIPv4OneItMaps) {
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = htons(5);
    mapped.sin6_addr = mappedLoopback();
    auto end = socketEnd(reinterpret_cast<sockaddr*>(&mapped), sizeof mapped);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->family, AF_INET);
    EXPECT_EQ(end->address[0], htonl(0x7f000001));
    EXPECT_EQ(end->port, htons(5));
    EXPECT_FALSE(socketEnd(reinterpret_cast<sockaddr*>(&mapped), sizeof(sockaddr_in)));
    EXPECT_FALSE(socketEnd(nullptr, 0));
}

TEST_F(ConnectionOwner, TellsAnotherUserApart) {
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
        auto owner = connectionOwner(lookup, localAddress(accepted, true), localAddress(accepted, false));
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

// Sends `text` on `fd` and copies whatever comes back to `out`, for up to 3 s; system calls only.
void exchangeOn(int fd, const std::string& text, int out) {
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

void exchangeRaw(int port, const std::string& text, int out) { exchangeOn(connectTo(port), text, out); }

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

std::string requestAs(const std::string& host) {
    return "GET /widget/small HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

// Dual-stack clients (an IPv6 socket to ::ffff:127.0.0.1) and clients of `localhost` that try ::1
// first are the owner's like any other.
TEST_F(OwnerOnlyTest, ItsOwnUserIsAnsweredOnEveryLoopbackName) {
    start();
    auto port = std::to_string(served.port);
    struct Case {
        int fd;
        std::string host;
    } cases[] = {
        {connectTo6(served.port, mappedLoopback()), "127.0.0.1:" + port},
        {connectTo6(served.port, in6addr_loopback), "localhost:" + port},
        {connectTo6(served.port, in6addr_loopback), "[::1]:" + port},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.fd, 0) << c.host;
        auto text = requestAs(c.host);
        (void)!::send(c.fd, text.data(), text.size(), MSG_NOSIGNAL);
        EXPECT_EQ(readFor(c.fd, 5s).rfind("HTTP/1.1 200", 0), 0u) << c.host;
        ::close(c.fd);
    }
}

// The host answers to `localhost`, which browsers try on ::1 first: another user can listen on no
// loopback address at the host's port, and asking the host there gets them nothing either.
TEST_F(OwnerOnlyTest, NoOtherUserCanTakeANameOfTheHost) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    start();
    auto port = htons(std::uint16_t(served.port));
    auto text = requestAs("localhost:" + std::to_string(served.port));
    auto seen = asNobody([&](int out) {
        sockaddr_in6 v6{AF_INET6, port, 0, in6addr_loopback, 0};
        sockaddr_in6 any6{AF_INET6, port, 0, in6addr_any, 0};
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = port;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in any4 = v4;
        any4.sin_addr.s_addr = htonl(INADDR_ANY);
        struct Try {
            const sockaddr* address;
            socklen_t size;
            const char* name;
        } tries[] = {{reinterpret_cast<sockaddr*>(&v6), sizeof v6, "[::1] "},
                     {reinterpret_cast<sockaddr*>(&any6), sizeof any6, "[::] "},
                     {reinterpret_cast<sockaddr*>(&v4), sizeof v4, "127.0.0.1 "},
                     {reinterpret_cast<sockaddr*>(&any4), sizeof any4, "0.0.0.0 "}};
        for (const auto& t : tries) {
            int fd = ::socket(t.address->sa_family, SOCK_STREAM, 0);
            int on = 1;
            (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (t.address->sa_family == AF_INET6) (void)::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            if (::bind(fd, t.address, t.size) == 0 && ::listen(fd, 1) == 0)
                (void)!::write(out, t.name, std::strlen(t.name));
            ::close(fd);
        }
        exchangeOn(connectTo6(served.port, in6addr_loopback), text, out);
    });
    EXPECT_EQ(seen, "");
    EXPECT_EQ(galleries, 0);
}

// A client that has closed before the host accepts it leaves a socket that the kernel may report
// as root's (a TIME_WAIT or FIN_WAIT2 leftover): a host running as root must not take that for its
// user.
TEST_F(OwnerOnlyTest, AClosedClientIsNobodysEvenToARootHost) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    start();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The host is busy from here on: nothing is accepted until the release (or the end of the test,
    // when the promise is broken).
    std::promise<void> busy;
    served.loop->post([released, &busy] {
        busy.set_value();
        released.wait();
    });
    busy.get_future().wait();
    auto routes = everyRoute();
    auto said = asNobody([&](int out) {
        int fd = connectTo(served.port);
        sockaddr_in self{};
        socklen_t size = sizeof self;
        (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &size);
        (void)!::write(out, &self.sin_port, sizeof self.sin_port);
        (void)!::send(fd, routes[0].data(), routes[0].size(), MSG_NOSIGNAL);
        ::close(fd);
    });
    ASSERT_EQ(said.size(), 2u);
    SocketEnd client{AF_INET, {htonl(INADDR_LOOPBACK)}, 0};
    std::memcpy(&client.port, said.data(), 2);
    SocketEnd host{AF_INET, {htonl(INADDR_LOOPBACK)}, htons(std::uint16_t(served.port))};
    // Until the kernel has its leftover ready: the host's ACK of the client's FIN moves it on.
    auto lookup = openOwnerLookup();
    ASSERT_TRUE(lookup);
    auto leftover = [&] {
        auto found = askAboutSocket(*lookup, client, host);
        return found && (found->idiag_state == TCP_FIN_WAIT2 || found->idiag_state == TCP_TIME_WAIT);
    };
    for (auto deadline = std::chrono::steady_clock::now() + 10s; !leftover();) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the client's socket did not close";
        pollfd none{-1, 0, 0};
        (void)::poll(&none, 1, 2);
    }
    closeOwnerLookup(*lookup);
    release.set_value();
    // Connections are accepted in the order they came: once the owner's is answered, the closed
    // one has been judged.
    EXPECT_EQ(request(routes[1]).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(served.onLoop([&] { return refusedConnections(*served.server); }), 1u);
    EXPECT_EQ(galleries, 0);
}

}  // namespace
