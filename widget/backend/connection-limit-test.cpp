// How many connections a refresh opens to one HTTP/1.1 origin, against a plain server that counts
// the connections it holds open at once and serves each with one worker thread, the way small
// servers do: a worker takes the next connection from the accept queue only when it is free.
#include "widget/backend/quelt-client.h"

#include "widget/backend/http-engine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "widget/backend/testing/fake-backend.h"

namespace {

using namespace std::chrono_literals;

struct CountingServerOptions {
    int workers = 64;                           // connections served at once; more wait in the accept queue
    int acceptQueue = 512;                      // listen backlog
    std::chrono::milliseconds delay{0};         // before each answer
    std::chrono::milliseconds idleClose{1000};  // a kept-alive connection with no request is closed
};

class CountingServer {
public:
    CountingServer(CountingServerOptions options, std::function<std::string(const std::string& target)> body)
        : options_(options), body_(std::move(body)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, options.acceptQueue) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < options.workers; ++i) workers_.emplace_back([this] { work(); });
    }
    ~CountingServer() {
        stopping_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        for (auto& worker : workers_) worker.join();
        ::close(listen_);
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int peakOpen() const { return peak_.load(); }
    int accepted() const { return accepted_.load(); }
    int requests() const { return requests_.load(); }

private:
    void work() {
        while (!stopping_) {
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_) return;
                continue;
            }
            ++accepted_;
            int now = ++open_;
            for (int seen = peak_.load(); now > seen && !peak_.compare_exchange_weak(seen, now);) {}
            serve(fd);
            --open_;
            ::close(fd);
        }
    }

    // Answers requests on one connection until the client closes it or leaves it idle.
    void serve(int fd) {
        std::string buffer;
        for (;;) {
            auto end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                pollfd wait{fd, POLLIN, 0};
                if (::poll(&wait, 1, int(options_.idleClose.count())) <= 0 || stopping_) return;
                char chunk[4096];
                auto got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0) return;
                buffer.append(chunk, std::size_t(got));
                continue;
            }
            auto line = buffer.substr(0, buffer.find("\r\n"));
            buffer.erase(0, end + 4);
            auto target = line.substr(line.find(' ') + 1);
            target = target.substr(0, target.find(' '));
            ++requests_;
            std::this_thread::sleep_for(options_.delay);
            auto body = body_(target);
            auto answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body;
            if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size())) return;
        }
    }

    CountingServerOptions options_;
    std::function<std::string(const std::string&)> body_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0}, peak_{0}, accepted_{0}, requests_{0};
    std::vector<std::thread> workers_;
};

std::vector<std::string> workspaceIds(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back("w" + std::to_string(i));
    return ids;
}

// The workspace list, and one task per workspace named after it.
std::function<std::string(const std::string&)> workspacesWithOneTaskEach(int count) {
    auto list = workspacesBody(workspaceIds(count));
    return [list](const std::string& target) {
        if (target == "/api/workspaces") return list;
        auto at = target.find("workspaceId=");
        auto id = target.substr(at + 12, target.find('&', at) - at - 12);
        return tasksBody({taskItem("t-" + id)});
    };
}

QueltClient clientFor(HttpEngine& engine, const std::string& origin) {
    return QueltClient{engine, QueltSession{*parseUrl(origin), "sid=x"}};
}

TEST(ConnectionLimit, AtMostSixConnectionsToOneOriginReusedAndEveryRequestSent) {
    HttpEngine engine;
    constexpr int count = 40;
    CountingServer server{{.delay = 50ms}, workspacesWithOneTaskEach(count)};
    auto tasks = clientFor(engine, server.origin()).myTasks();
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->size(), std::size_t(count));
    EXPECT_EQ(server.requests(), count + 1);
    EXPECT_LE(server.peakOpen(), maxConnectionsPerOrigin);
    EXPECT_LE(server.accepted(), maxConnectionsPerOrigin);  // connections reused, not one per request
}

TEST(ConnectionLimit, AHundredWorkspacesAgainstAShortAcceptQueueEndWithEveryTask) {
    HttpEngine engine;
    // Eight workers and a backlog of five: connections beyond that wait to be accepted, and a worker
    // stays with its connection while the client keeps it open.
    constexpr int count = 100;
    CountingServer server{{.workers = 8, .acceptQueue = 5, .delay = 20ms, .idleClose = 5000ms},
                          workspacesWithOneTaskEach(count)};
    auto tasks = clientFor(engine, server.origin()).myTasks();
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->size(), std::size_t(count));
    EXPECT_EQ(server.requests(), count + 1);
}

}  // namespace
