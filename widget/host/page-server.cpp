#include "widget/host/page-server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto keepAliveEvery = std::chrono::seconds(25);
// Silence allowed once a request is answered (a client that stops reading its answer).
constexpr unsigned answeredIdleSeconds = 60;

// One TCP connection, as the event loop tracks it for the request deadline.
struct ConnectionRecord {
    int fd = -1;
    Clock::time_point requestStarted;
    bool answered = false;
};

// One request while it arrives.
struct PendingRequest {
    HostRequest request;
};

struct Stream;

}  // namespace

struct PageServer {
    HostSite site;
    PageServerLimits limits;
    MHD_Daemon* daemon = nullptr;
    int stopEvent = -1;
    int wakeEvent = -1;  // the loop runs the daemon again: parked streams were resumed
    std::thread loop;    // runs the daemon and cuts off overdue requests
    std::thread pump;    // wakes the waiting streams when a drawing changes or a keep-alive is due
    std::unordered_set<ConnectionRecord*> connections;  // touched by the loop thread only

    std::mutex streamsMutex;  // guards `waiting` and `stopping`
    std::vector<Stream*> waiting;
    bool stopping = false;
};

namespace {

struct Stream {
    PageServer* server = nullptr;
    MHD_Connection* connection = nullptr;
    std::size_t index = 0;
    std::uint64_t seenVersion = 0;
    std::string pending;  // text not yet handed to the connection
    Clock::time_point lastSent = Clock::now();
};

ConnectionRecord* recordOf(MHD_Connection* connection) {
    auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionRecord*>(info->socket_context) : nullptr;
}

// Runs on the loop thread; a stream with nothing to send parks its connection until the pump wakes it.
ssize_t readStream(void* cls, std::uint64_t, char* buffer, std::size_t max) {
    auto& stream = *static_cast<Stream*>(cls);
    auto& server = *stream.server;
    if (stream.pending.empty()) {
        std::lock_guard lock{server.streamsMutex};
        if (server.stopping) return MHD_CONTENT_READER_END_OF_STREAM;
        auto frame = currentFrame(*server.site.board, stream.index);
        if (frame.version > stream.seenVersion) {
            stream.seenVersion = frame.version;
            stream.pending = streamEventText(frame);
        } else if (Clock::now() - stream.lastSent >= keepAliveEvery) {
            stream.pending = streamKeepAliveText;
        } else {
            server.waiting.push_back(&stream);
            MHD_suspend_connection(stream.connection);
            return 0;
        }
    }
    auto size = std::min(max, stream.pending.size());
    std::memcpy(buffer, stream.pending.data(), size);
    stream.pending.erase(0, size);
    stream.lastSent = Clock::now();
    return ssize_t(size);
}

void freeStream(void* cls) {
    auto* stream = static_cast<Stream*>(cls);
    endStream(stream->server->site);
    delete stream;
}

MHD_Result queueAnswer(PageServer& server, MHD_Connection* connection, HostAnswer answer) {
    MHD_Response* response = nullptr;
    if (answer.stream) {
        auto* stream =
            new Stream{&server, connection, answer.stream->index, answer.stream->seenVersion, {}, Clock::now()};
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, readStream, stream, freeStream);
        if (!response) freeStream(stream);
    } else {
        response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!response) return MHD_NO;
    if (!answer.contentType.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    auto queued = MHD_queue_response(connection, unsigned(answer.status), response);
    MHD_destroy_response(response);
    if (auto* record = recordOf(connection)) record->answered = true;
    return queued;
}

HostAnswer plainRefusal(int status, std::string_view why) {
    return HostAnswer{status, "text/plain; charset=utf-8", std::string{why} + "\n", {}, std::nullopt};
}

// A body that outgrows the limit while it arrives (chunked) cannot be answered through the library
// any more, which queues answers only before or after a body; so the refusal is written straight
// to the socket, where nothing else of this request has been written, and the connection closed.
void refuseBodyMidway(MHD_Connection* connection) {
    static constexpr std::string_view refusal =
        "HTTP/1.1 413 Content Too Large\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: 10\r\n\r\ntoo large\n";
    auto* record = recordOf(connection);
    if (record && record->fd >= 0)
        (void)!::send(record->fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, std::size_t keySize, const char* value,
                         std::size_t valueSize) {
    static_cast<HostRequest*>(cls)->headers.emplace_back(std::string{key, keySize},
                                                         value ? std::string{value, valueSize} : std::string{});
    return MHD_YES;
}

MHD_Result collectArgument(void* cls, MHD_ValueKind, const char* key, std::size_t keySize, const char* value,
                           std::size_t valueSize) {
    auto& query = *static_cast<std::string*>(cls);
    if (!query.empty()) query += '&';
    query.append(key, keySize);
    if (value) query.append("=").append(value, valueSize);
    return MHD_YES;
}

// The declared body length, when there is one and it is a number.
[[nodiscard]] std::optional<std::uint64_t> declaredLength(const HostRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (name.size() != 14 || strncasecmp(name.c_str(), "Content-Length", 14) != 0) continue;
        if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos)
            return UINT64_MAX;
        return std::stoull(value);
    }
    return std::nullopt;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* upload, std::size_t* uploadSize, void** requestContext) {
    auto& server = *static_cast<PageServer*>(cls);
    auto* pending = static_cast<PendingRequest*>(*requestContext);
    if (!pending) {  // the head has arrived
        pending = new PendingRequest;
        *requestContext = pending;
        auto& request = pending->request;
        request.method = method;
        request.path = url;
        MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collectHeader, &request);
        MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, collectArgument, &request.query);
        auto length = declaredLength(request);
        if (length && *length > server.limits.maxBodyBytes)
            return queueAnswer(server, connection, plainRefusal(413, "too large"));
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        auto& body = pending->request.body;
        if (body.size() + *uploadSize > server.limits.maxBodyBytes) {
            refuseBodyMidway(connection);
            return MHD_NO;  // nothing more of the body is read: the connection ends here
        }
        body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    return queueAnswer(server, connection, answerRequest(server.site, pending->request));
}

void onRequestEnded(void*, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode) {
    delete static_cast<PendingRequest*>(*requestContext);
    *requestContext = nullptr;
    if (auto* record = recordOf(connection)) {
        record->answered = false;
        record->requestStarted = Clock::now();  // the next request has its own deadline
    }
}

void onConnection(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<PageServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        auto* record = new ConnectionRecord{info ? info->connect_fd : -1, Clock::now(), false};
        server.connections.insert(record);
        *socketContext = record;
    } else {
        auto* record = static_cast<ConnectionRecord*>(*socketContext);
        server.connections.erase(record);
        delete record;
        *socketContext = nullptr;
    }
}

// Ends every connection whose request is not in by its deadline; returns the time to the next one.
[[nodiscard]] std::optional<Clock::duration> cutOverdueRequests(PageServer& server) {
    auto now = Clock::now();
    std::optional<Clock::duration> next;
    for (auto* record : server.connections) {
        if (record->answered || record->fd < 0) continue;
        auto left = record->requestStarted + server.limits.requestDeadline - now;
        if (left <= Clock::duration::zero()) {
            ::shutdown(record->fd, SHUT_RDWR);  // the loop sees the end and closes it
            record->fd = -1;
        } else if (!next || left < *next) {
            next = left;
        }
    }
    return next;
}

int pollTimeout(PageServer& server, std::optional<Clock::duration> nextDeadline) {
    long long milliseconds = -1;
    MHD_UNSIGNED_LONG_LONG daemonTimeout = 0;
    if (MHD_get_timeout(server.daemon, &daemonTimeout) == MHD_YES) milliseconds = (long long)daemonTimeout;
    if (nextDeadline) {
        auto until = std::chrono::ceil<std::chrono::milliseconds>(*nextDeadline).count();
        milliseconds = milliseconds < 0 ? until : std::min(milliseconds, (long long)until);
    }
    return int(std::min(milliseconds, 60'000LL));
}

void runLoop(PageServer& server) {
    auto* info = MHD_get_daemon_info(server.daemon, MHD_DAEMON_INFO_EPOLL_FD);
    std::array<pollfd, 3> fds{
        {{info->epoll_fd, POLLIN, 0}, {server.wakeEvent, POLLIN, 0}, {server.stopEvent, POLLIN, 0}}};
    std::optional<Clock::duration> nextDeadline;
    for (;;) {
        for (auto& fd : fds) fd.revents = 0;
        ::poll(fds.data(), fds.size(), pollTimeout(server, nextDeadline));
        if (fds[1].revents) {
            std::uint64_t count = 0;
            (void)!::read(server.wakeEvent, &count, sizeof count);
        }
        MHD_run(server.daemon);
        nextDeadline = cutOverdueRequests(server);
        if (fds[2].revents) return;
    }
}

std::uint64_t drawingsSoFar(const WidgetBoard& board) {
    return std::accumulate(board.widgets.begin(), board.widgets.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const BoardWidget& widget) { return sum + widget.version; });
}

void wakeWaitingStreams(PageServer& server) {
    std::lock_guard lock{server.streamsMutex};
    if (server.waiting.empty()) return;
    for (auto* stream : server.waiting) MHD_resume_connection(stream->connection);
    server.waiting.clear();
    // The library's own wake-up does not reach a loop driven from outside in every case.
    std::uint64_t one = 1;
    (void)!::write(server.wakeEvent, &one, sizeof one);
}

void pumpStreams(PageServer& server) {
    auto& board = *server.site.board;
    std::uint64_t seen = 0;
    {
        std::lock_guard lock{board.mutex};
        seen = drawingsSoFar(board);
    }
    for (;;) {
        bool closing = false;
        {
            std::unique_lock lock{board.mutex};
            board.changed.wait_for(lock, keepAliveEvery, [&] { return board.closing || drawingsSoFar(board) != seen; });
            seen = drawingsSoFar(board);
            closing = board.closing;
        }
        wakeWaitingStreams(server);
        if (closing) return;
    }
}

MHD_Daemon* startDaemon(PageServer& server, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return MHD_start_daemon(MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, onRequest, &server,
                            MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_LISTEN_BACKLOG_SIZE, 512u,
                            MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_CONNECTION_LIMIT, server.limits.maxConnections,
                            MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(server.limits.maxHeadBytes + 8 * 1024),
                            MHD_OPTION_CONNECTION_TIMEOUT, answeredIdleSeconds, MHD_OPTION_NOTIFY_COMPLETED,
                            onRequestEnded, &server, MHD_OPTION_NOTIFY_CONNECTION, onConnection, &server,
                            MHD_OPTION_END);
}

}  // namespace

std::expected<PageServerHandle, std::string> startPageServer(WidgetBoard& board, PageServerRoutes routes,
                                                             PageContext context, int port, PageServerLimits limits) {
    auto server = std::make_unique<PageServer>();
    server->site.board = &board;
    server->site.routes = std::move(routes);
    server->site.context = std::move(context);
    server->site.maxStreams = limits.maxStreams;
    server->limits = limits;
    server->daemon = startDaemon(*server, port);
    if (!server->daemon)
        return std::unexpected(port == 0 ? std::string{"cannot listen on 127.0.0.1"}
                                         : "cannot listen on 127.0.0.1:" + std::to_string(port));
    server->site.port = MHD_get_daemon_info(server->daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    server->stopEvent = ::eventfd(0, EFD_CLOEXEC);
    server->wakeEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    server->loop = std::thread{runLoop, std::ref(*server)};
    server->pump = std::thread{pumpStreams, std::ref(*server)};
    PageServerHandle handle;
    handle.port = server->site.port;
    handle.server = std::move(server);
    return handle;
}

void stopPageServer(PageServerHandle& handle) {
    if (!handle.server) return;
    auto& server = *handle.server;
    {
        std::lock_guard lock{server.streamsMutex};
        server.stopping = true;  // no stream parks again: each ends when it runs next
    }
    closeBoard(*server.site.board);
    if (server.pump.joinable()) server.pump.join();  // its last round wakes every parked stream
    std::uint64_t one = 1;
    (void)!::write(server.stopEvent, &one, sizeof one);
    if (server.loop.joinable()) server.loop.join();
    MHD_stop_daemon(server.daemon);
    ::close(server.stopEvent);
    ::close(server.wakeEvent);
    handle.server.reset();
}

PageServerHandle::PageServerHandle() = default;
PageServerHandle::PageServerHandle(PageServerHandle&&) noexcept = default;
PageServerHandle& PageServerHandle::operator=(PageServerHandle&& other) noexcept {
    if (this != &other) {
        stopPageServer(*this);
        server = std::move(other.server);
        port = other.port;
    }
    return *this;
}
PageServerHandle::~PageServerHandle() { stopPageServer(*this); }

std::string pageServerUrl(const PageServerHandle& handle) {
    return "http://127.0.0.1:" + std::to_string(handle.port) + "/";
}
