#pragma once
// A real HTTP server on 127.0.0.1 for tests, on a free port, inside the test process. Handlers run
// on a pool large enough for a hundred concurrent requests, and the listen backlog is raised so
// that bursts of connections are not stalled. Handlers that wait should use `wait`, which ends
// early when the server is being stopped.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class TestServer {
public:
    // Plain HTTP.
    TestServer();
    // HTTPS with the given certificate and key (PEM files).
    TestServer(const std::string& certificateFile, const std::string& keyFile);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    [[nodiscard]] httplib::Server& routes() { return *server_; }
    // Binds and starts serving; routes must be set before.
    void start();
    // Stops serving; waiting handlers are released first.
    void stop();

    [[nodiscard]] int port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https).
    [[nodiscard]] std::string origin() const;

    // Sleeps up to `duration`; returns false early when the server is stopping or released.
    bool wait(std::chrono::milliseconds duration);
    // Wakes every handler in `wait` for good.
    void release();

    // Distinct client ports seen (one per TCP connection).
    [[nodiscard]] std::size_t connectionCount() const;
    // Requests seen so far.
    [[nodiscard]] int requestCount() const { return requests_.load(); }

private:
    void observe(const httplib::Request& request);

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    int socket_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::set<int> clientPorts_;
    std::atomic<int> requests_{0};
};
