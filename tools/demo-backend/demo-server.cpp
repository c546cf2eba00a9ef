#include "tools/demo-backend/demo-server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "tools/demo-backend/demo-routes.h"
#include "tools/demo-backend/demo-secret.h"
#include "tools/demo-backend/session-file.h"

namespace {

constexpr const char* listenHost = "127.0.0.1";
// cpp-httplib listens with a backlog of 5, which drops bursts of connections into SYN retries.
constexpr int listenBacklog = 512;
constexpr size_t maxBodyBytes = 1 << 20;

// Everything the request threads share, passed to them by reference.
struct DemoServer {
    std::mutex mutex;
    DemoState state;
    std::condition_variable stopping;
    bool stopRequested = false;  // under mutex
    httplib::Server http;
    int listenFd = -1;
    std::atomic<bool> listenEnded = false;
};

DemoRequest toDemoRequest(const httplib::Request& request) {
    DemoRequest converted{request.method, request.target, {}, request.body};
    for (const auto& [name, value] : request.headers) converted.headers.emplace_back(name, value);
    return converted;
}

void answer(DemoServer& server, const httplib::Request& httpRequest, httplib::Response& httpResponse) {
    DemoRequest request = toDemoRequest(httpRequest);
    std::unique_lock lock(server.mutex);
    DemoState& state = server.state;
    state.peakRequestsInFlight = std::max(state.peakRequestsInFlight, ++state.requestsInFlight);
    int latencyMs = plannedLatencyMs(state, request);
    if (latencyMs > 0) {
        // Other requests go on meanwhile; a stop cuts the wait short.
        server.stopping.wait_for(lock, std::chrono::milliseconds(latencyMs), [&] { return server.stopRequested; });
    }
    DemoResponse response = handleRequest(state, request, demoNow());
    --state.requestsInFlight;
    lock.unlock();
    httpResponse.status = response.status;
    httpResponse.set_header("Cache-Control", "no-store");
    if (!response.body.empty()) httpResponse.set_content(response.body, "application/json; charset=utf-8");
}

void route(DemoServer& server) {
    auto handler = [&server](const httplib::Request& request, httplib::Response& response) {
        answer(server, request, response);
    };
    constexpr const char* everyPath = ".*";
    server.http.Get(everyPath, handler);
    server.http.Post(everyPath, handler);
    server.http.Put(everyPath, handler);
    server.http.Patch(everyPath, handler);
    server.http.Delete(everyPath, handler);
    server.http.Options(everyPath, handler);
    // Errors the library produces itself (bad request line, body too large) get a JSON body too.
    httplib::Server::HandlerWithResponse jsonError = [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        response.set_content(R"({"error":"неверный запрос"})", "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    };
    server.http.set_error_handler(std::move(jsonError));
}

void configure(DemoServer& server, int threads) {
    server.http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server.http.set_keep_alive_max_count(1000);
    server.http.set_payload_max_length(maxBodyBytes);
    // The library's own listen() hides the socket; its options hook sees it before the bind. Its
    // default options add SO_REUSEPORT, which would let a second backend share a taken port.
    // TCP_NODELAY passes on to accepted sockets: the library writes headers and body separately,
    // and Nagle would hold the body until the client's delayed ACK, some 40 ms per answer.
    server.http.set_socket_options([&server](socket_t fd) {
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        server.listenFd = fd;
    });
}

// The bound port, or absent with the reason already on standard error.
[[nodiscard]] std::optional<int> bindAndListen(DemoServer& server, int port) {
    int bound = port;
    if (port == 0) {
        bound = server.http.bind_to_any_port(listenHost);
    } else if (!server.http.bind_to_port(listenHost, port)) {
        bound = -1;
    }
    if (bound <= 0 || server.listenFd < 0) {
        std::fprintf(stderr, "quelt-demo-backend: cannot listen on %s:%d\n", listenHost, port);
        return std::nullopt;
    }
    if (::listen(server.listenFd, listenBacklog) != 0) {
        std::perror("quelt-demo-backend: listen");
        return std::nullopt;
    }
    return bound;
}

// Waits for SIGINT or SIGTERM (blocked in every thread), then stops the server. stop() does
// nothing before the accept loop runs, so it is repeated until that loop has ended.
void watchSignals(DemoServer& server, const sigset_t& signals) {
    int received = 0;
    sigwait(&signals, &received);
    {
        std::lock_guard lock(server.mutex);
        server.stopRequested = true;
    }
    server.stopping.notify_all();
    while (!server.listenEnded) {
        server.http.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

DemoStore initialStore(const DemoOptions& options) {
    DemoTime now = demoNow();
    if (options.generated) return generatedStore(*options.generated, now, options.timerMode);
    return sampleStore(now, options.timerMode);
}

}  // namespace

int runDemoBackend(const DemoOptions& options) {
    std::optional<std::string> cookie = options.cookie ? options.cookie : makeSessionCookie();
    if (!cookie) {
        std::fputs("quelt-demo-backend: no randomness for a session cookie\n", stderr);
        return 1;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts, so all inherit it
    ::signal(SIGPIPE, SIG_IGN);

    DemoServer server;
    server.state = makeDemoState(initialStore(options), options.faults, *cookie, options.controlToken);
    route(server);
    configure(server, options.threads);
    std::optional<int> port = bindAndListen(server, options.port);
    if (!port) return 1;
    std::string origin = std::string("http://") + listenHost + ":" + std::to_string(*port);
    if (options.sessionFile) {
        if (auto written = writeSessionFile(*options.sessionFile, origin, *cookie); !written) {
            std::fprintf(stderr, "quelt-demo-backend: session file: %s\n", written.error().c_str());
            return 1;
        }
    }
    std::printf("%s\n", origin.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "quelt-demo-backend: %zu cards in %zu workspaces\n", countCards(server.state.store),
                 server.state.store.workspaces.size());

    std::thread signalWatcher(watchSignals, std::ref(server), std::cref(signals));
    server.http.listen_after_bind();
    server.listenEnded = true;
    bool stoppedBySignal = false;
    {
        std::lock_guard lock(server.mutex);
        stoppedBySignal = server.stopRequested;
    }
    if (!stoppedBySignal) pthread_kill(signalWatcher.native_handle(), SIGTERM);
    signalWatcher.join();
    return stoppedBySignal ? 0 : 1;
}
