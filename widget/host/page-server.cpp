#include "widget/host/page-server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "widget/host/peer-owner.h"
#include "common/ascii-text.h"
#include "common/system-error.h"

namespace {

using Clock = LoopClock;

// Silence allowed once a request is answered (a client that stops reading its answer).
constexpr unsigned answeredIdleSeconds = 60;
constexpr unsigned streamIdleSeconds = answeredIdleSeconds + 1;  // see queueAnswer

// One TCP connection, as the loop tracks it for the request deadline.
struct ConnectionRecord {
    int fd = -1;
    Clock::time_point requestStarted;
    bool answered = false;  // or waiting on the host, not on the client
};

enum class GalleryWait { no, waiting, ready };

// One request while it arrives, and while it waits for the gallery.
struct PendingRequest {
    HostRequest request;
    GalleryWait gallery = GalleryWait::no;
};

struct Stream {
    PageServer* server = nullptr;
    MHD_Connection* connection = nullptr;
    int fd = -1;
    StreamStart start;
    std::string pending;  // text not yet handed to the connection
    Clock::time_point lastSent = Clock::now();
    bool idle = false;  // suspended until a drawing, a keep-alive, a hang-up or the end
    bool gone = false;  // the client hung up: end the stream
};

}  // namespace

struct PageServer {
    HostSite site;
    PageServerLimits limits;
    std::vector<MHD_Daemon*> daemons;  // one per loopback address held: 127.0.0.1, then [::1]
    std::vector<int> epollFds;         // theirs, in the same order
    OwnerLookup owners;
    CauseLog causes;
    std::size_t refused = 0;  // connections of anyone else, or of no one the kernel can name
    bool runAgain = false;    // connections were resumed or closed: the daemons must run at once
    bool stopping = false;
    std::uint64_t drawingsSeen = 0;  // of the board, when the idle streams last looked
    std::unordered_set<ConnectionRecord*> connections;
    std::unordered_set<Stream*> streams;
    std::vector<Stream*> idleStreams;
    std::vector<Stream*> watched;  // the idle streams as last polled, in poll order
    std::vector<std::pair<MHD_Connection*, PendingRequest*>> galleryWaiters;
};

namespace {

void say(PageServer& server, std::string cause) {
    if (auto line = causeToSay(server.causes, std::move(cause)))
        std::fprintf(stderr, "quelt-widgets: %s\n", line->c_str());
}

ConnectionRecord* recordOf(MHD_Connection* connection) {
    auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionRecord*>(info->socket_context) : nullptr;
}

void park(Stream& stream) {
    stream.idle = true;
    stream.server->idleStreams.push_back(&stream);
    MHD_suspend_connection(stream.connection);
}

void unpark(Stream& stream) {
    if (!stream.idle) return;
    stream.idle = false;
    std::erase(stream.server->idleStreams, &stream);
    MHD_resume_connection(stream.connection);
    stream.server->runAgain = true;
}

// Runs inside the daemon, on the loop's thread; a stream with nothing to send parks its connection.
ssize_t readStream(void* cls, std::uint64_t, char* buffer, std::size_t max) {
    auto& stream = *static_cast<Stream*>(cls);
    auto& server = *stream.server;
    if (stream.gone) return MHD_CONTENT_READER_END_WITH_ERROR;
    if (stream.pending.empty()) {
        if (server.stopping) return MHD_CONTENT_READER_END_OF_STREAM;
        auto frame = currentFrame(*server.site.board, stream.start.index);
        if (frame.version > stream.start.seenVersion || stream.start.introduce) {
            stream.pending = streamEventText(frame, stream.start.introduce ? &server.site : nullptr);
            stream.start.seenVersion = frame.version;
            stream.start.introduce = false;
        } else if (Clock::now() - stream.lastSent >= server.limits.keepAliveEvery) {
            stream.pending = streamKeepAliveText;
        } else {
            park(stream);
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
    auto& server = *stream->server;
    endStream(server.site);
    std::erase(server.idleStreams, stream);
    std::erase(server.watched, stream);
    server.streams.erase(stream);
    delete stream;
    server.runAgain = true;  // the daemon closes the stream's connection on its next run
}

MHD_Result queueAnswer(PageServer& server, MHD_Connection* connection, HostAnswer answer) {
    MHD_Response* response = nullptr;
    if (answer.stream) {
        auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        auto* stream = new Stream{&server, connection, info ? info->connect_fd : -1, *answer.stream, {}, Clock::now()};
        server.streams.insert(stream);
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, readStream, stream, freeStream);
        if (!response) freeStream(stream);
        // The daemon finishes closing a connection when it looks at it: those on the shared
        // timeout are looked at oldest first, up to the first one still open, so a stream's close
        // would wait behind any idle page connection. A timeout of its own has it looked at on
        // every run, and the descriptor is released when the hang-up is seen.
        (void)MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, streamIdleSeconds);
    } else {
        response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!response) return MHD_NO;
    if (auto headers = addAnswerHeaders(*response, answer); !headers) {
        // A page goes out with its policy or not at all: the connection ends without an answer.
        MHD_destroy_response(response);
        say(server, "an answer was not sent: " + headers.error());
        return MHD_NO;
    }
    auto queued = MHD_queue_response(connection, unsigned(answer.status), response);
    MHD_destroy_response(response);
    if (auto* record = recordOf(connection)) record->answered = true;
    return queued;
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
        if (!asciiEqualsIgnoringCase(name, "Content-Length")) continue;
        if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos)
            return UINT64_MAX;
        return std::stoull(value);
    }
    return std::nullopt;
}

// The size of the request's head as it came: the request line and every header line.
[[nodiscard]] std::size_t headBytes(const HostRequest& request) {
    std::size_t size = request.method.size() + request.path.size() + request.query.size() + 14;
    for (const auto& [name, value] : request.headers) size += name.size() + value.size() + 4;
    return size + 2;
}

// The gallery waits for its previews without holding the loop: the connection is set aside until
// the host has them (answerWaitingGalleries), and the request deadline no longer runs for it.
MHD_Result waitForGallery(PageServer& server, MHD_Connection* connection, PendingRequest& pending) {
    if (server.stopping) return queueAnswer(server, connection, plainRefusal(503, "stopping"));
    pending.gallery = GalleryWait::waiting;
    if (auto* record = recordOf(connection)) record->answered = true;
    server.galleryWaiters.emplace_back(connection, &pending);
    MHD_suspend_connection(connection);
    if (server.site.routes.galleryWanted) server.site.routes.galleryWanted();
    return MHD_YES;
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
        if (headBytes(request) > server.limits.maxHeadBytes)
            return queueAnswer(server, connection, plainRefusal(431, "request head too large"));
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
    if (pending->gallery == GalleryWait::ready)
        return queueAnswer(server, connection,
                           server.stopping ? plainRefusal(503, "stopping") : galleryAnswer(server.site));
    if (pending->gallery == GalleryWait::waiting) return MHD_YES;
    auto answer = answerRequest(server.site, pending->request);
    if (answer.gallery) return waitForGallery(server, connection, *pending);
    return queueAnswer(server, connection, std::move(answer));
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

// The host's end of a connection over `family`.
[[nodiscard]] SocketEnd loopbackEnd(int family, int port) {
    SocketEnd end;
    end.family = family;
    end.port = htons(std::uint16_t(port));
    if (family == AF_INET6)
        end.address[3] = htonl(1);
    else
        end.address[0] = htonl(INADDR_LOOPBACK);
    return end;
}

// Takes a connection only from the host's own user, in the kernel's words; when the kernel cannot
// say, nobody is taken.
MHD_Result admitConnection(void* cls, const sockaddr* address, socklen_t length) {
    auto& server = *static_cast<PageServer*>(cls);
    auto client = socketEnd(address, length);
    std::expected<uid_t, std::string> owner = std::unexpected(std::string{"not a TCP/IP connection"});
    if (client) owner = connectionOwner(server.owners, *client, loopbackEnd(client->family, server.site.port));
    if (owner && *owner == server.limits.owner) return MHD_YES;
    ++server.refused;
    if (!owner) say(server, "connections refused: cannot tell who opened them (" + owner.error() + ")");
    return MHD_NO;
}

// Ends every connection whose request is not in by its deadline; returns the next deadline.
[[nodiscard]] std::optional<Clock::time_point> cutOverdueRequests(PageServer& server, Clock::time_point now) {
    std::optional<Clock::time_point> next;
    for (auto* record : server.connections) {
        if (record->answered || record->fd < 0) continue;
        auto due = record->requestStarted + server.limits.requestDeadline;
        if (due <= now) {
            ::shutdown(record->fd, SHUT_RDWR);  // the daemon sees the end and closes it
            record->fd = -1;
        } else if (!next || due < *next) {
            next = due;
        }
    }
    return next;
}

void earliest(std::optional<Clock::time_point>& until, std::optional<Clock::time_point> candidate) {
    if (candidate && (!until || *candidate < *until)) until = candidate;
}

void wakeStreams(PageServer& server) {
    for (auto* stream : std::vector<Stream*>{server.idleStreams}) unpark(*stream);
}

LoopWait serverWait(PageServer& server) {
    auto now = Clock::now();
    if (auto drawings = drawingsSoFar(*server.site.board); drawings != server.drawingsSeen) {
        server.drawingsSeen = drawings;
        wakeStreams(server);
    }
    LoopWait wait;
    for (int fd : server.epollFds) wait.fds.push_back(pollfd{fd, POLLIN, 0});
    // An idle stream's socket is watched for the client hanging up, so that its slot is freed at
    // once rather than at the next write.
    server.watched = server.idleStreams;
    for (auto* stream : server.watched) {
        wait.fds.push_back(pollfd{stream->fd, POLLRDHUP, 0});
        earliest(wait.until, stream->lastSent + server.limits.keepAliveEvery);
    }
    for (auto* daemon : server.daemons) {
        MHD_UNSIGNED_LONG_LONG daemonMs = 0;
        if (MHD_get_timeout(daemon, &daemonMs) == MHD_YES)
            earliest(wait.until,
                     now + std::chrono::milliseconds(std::min<MHD_UNSIGNED_LONG_LONG>(daemonMs, 3'600'000)));
    }
    earliest(wait.until, cutOverdueRequests(server, now));
    if (server.runAgain) wait.until = now;
    return wait;
}

void runDaemons(PageServer& server) {
    for (auto* daemon : server.daemons) {
        if (MHD_run(daemon) != MHD_YES)
            say(server, "the HTTP daemon failed a round (" + systemErrorText("MHD_run") + ")");
    }
}

void serverRun(PageServer& server, std::span<const pollfd> ready) {
    auto now = Clock::now();
    // Streams first: their records stay alive until the daemons run.
    auto watched = server.watched;
    auto first = server.epollFds.size();
    for (std::size_t i = 0; i < watched.size() && i + first < ready.size(); ++i) {
        if (!(ready[i + first].revents & (POLLRDHUP | POLLHUP | POLLERR))) continue;
        watched[i]->gone = true;
        unpark(*watched[i]);
    }
    server.watched.clear();
    for (auto* stream : std::vector<Stream*>{server.idleStreams})
        if (now - stream->lastSent >= server.limits.keepAliveEvery) unpark(*stream);
    server.runAgain = false;
    runDaemons(server);
    (void)cutOverdueRequests(server, Clock::now());
}

void serverEnd(PageServer& server) {
    server.stopping = true;  // resumed streams end, waiting galleries are told the host stops
    for (auto* stream : std::vector<Stream*>{server.idleStreams}) unpark(*stream);
    answerWaitingGalleries(server);
    runDaemons(server);
    for (auto* daemon : server.daemons) MHD_stop_daemon(daemon);
    server.daemons.clear();
}

MHD_Daemon* startDaemon(PageServer& server, int listener, int family) {
    unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | (family == AF_INET6 ? MHD_USE_IPv6 : 0);
    return MHD_start_daemon(flags, 0, admitConnection, &server, onRequest, &server, MHD_OPTION_LISTEN_SOCKET, listener,
                            MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_CONNECTION_LIMIT, server.limits.maxConnections,
                            MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(server.limits.maxHeadBytes + 8 * 1024),
                            MHD_OPTION_CONNECTION_TIMEOUT, answeredIdleSeconds, MHD_OPTION_NOTIFY_COMPLETED,
                            onRequestEnded, &server, MHD_OPTION_NOTIFY_CONNECTION, onConnection, &server,
                            MHD_OPTION_END);
}

// A listening socket on the loopback address of `family` at `port`, or the errno of the failure.
[[nodiscard]] std::expected<int, int> listenOn(int family, int port) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(errno);
    int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // a restart may follow closed connections
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    sockaddr* address = reinterpret_cast<sockaddr*>(&v4);
    socklen_t size = sizeof v4;
    if (family == AF_INET6) {
        (void)::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(std::uint16_t(port));
        v6.sin6_addr = in6addr_loopback;
        address = reinterpret_cast<sockaddr*>(&v6);
        size = sizeof v6;
    } else {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(std::uint16_t(port));
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    if (::bind(fd, address, size) != 0 || ::listen(fd, 512) != 0) {
        int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    return fd;
}

[[nodiscard]] int boundPort(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    auto end = socketEnd(reinterpret_cast<sockaddr*>(&address), size);
    return end ? ntohs(end->port) : 0;
}

struct Listeners {
    int v4 = -1;
    int v6 = -1;  // -1 where the machine has no IPv6 loopback: then nobody can take it either
    int port = 0;
};

// The host answers to `localhost`, which browsers try on ::1 first: it holds [::1] at its port as
// well as 127.0.0.1, so that no other user can listen there. A free port is one free on both.
[[nodiscard]] std::expected<Listeners, std::string> openListeners(int port) {
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto v4 = listenOn(AF_INET, port);
        if (!v4)
            return std::unexpected(systemErrorText("cannot listen on 127.0.0.1:" + std::to_string(port), v4.error()));
        Listeners listeners{*v4, -1, boundPort(*v4)};
        auto v6 = listenOn(AF_INET6, listeners.port);
        if (v6) {
            listeners.v6 = *v6;
            return listeners;
        }
        if (v6.error() == EADDRNOTAVAIL || v6.error() == EAFNOSUPPORT) return listeners;
        ::close(listeners.v4);
        if (port != 0 || v6.error() != EADDRINUSE)
            return std::unexpected(
                systemErrorText("cannot listen on [::1]:" + std::to_string(listeners.port), v6.error()));
    }
    return std::unexpected(std::string{"cannot listen on 127.0.0.1 and [::1] at one free port"});
}

void closeListeners(const Listeners& listeners, std::size_t started) {
    if (started == 0 && listeners.v4 >= 0) ::close(listeners.v4);
    if (started <= 1 && listeners.v6 >= 0) ::close(listeners.v6);
}

// Starts a daemon on each listener (which it then owns), once the kernel has shown that it can
// tell who connects over each.
[[nodiscard]] std::expected<void, std::string> startDaemons(PageServer& server, const Listeners& listeners) {
    std::vector<std::pair<int, int>> held{{listeners.v4, AF_INET}};
    if (listeners.v6 >= 0) held.emplace_back(listeners.v6, AF_INET6);
    for (auto [fd, family] : held) {
        if (auto check = checkOwnerLookup(server.owners, family); !check) {
            closeListeners(listeners, 0);
            return std::unexpected("cannot tell who connects: " + check.error());
        }
    }
    for (auto [fd, family] : held) {
        errno = 0;
        auto* daemon = startDaemon(server, fd, family);
        if (!daemon) {
            closeListeners(listeners, server.daemons.size());
            return std::unexpected(errno ? systemErrorText("cannot start the HTTP daemon")
                                         : std::string{"cannot start the HTTP daemon"});
        }
        server.daemons.push_back(daemon);
        const auto* epoll = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
        if (!epoll || epoll->epoll_fd < 0) {
            closeListeners(listeners, server.daemons.size());
            return std::unexpected(std::string{"the HTTP daemon does not tell its descriptor"});
        }
        server.epollFds.push_back(epoll->epoll_fd);
    }
    return {};
}

}  // namespace

std::optional<std::string> causeToSay(CauseLog& log, std::string cause) {
    if (log.said.size() >= log.bound || std::ranges::find(log.said, cause) != log.said.end()) return std::nullopt;
    log.said.push_back(cause);
    if (log.said.size() == log.bound) cause += " (further causes are not shown)";
    return cause;
}

std::expected<void, std::string> addAnswerHeaders(MHD_Response& response, const HostAnswer& answer) {
    if (!answer.contentType.empty() &&
        MHD_add_response_header(&response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str()) != MHD_YES)
        return std::unexpected(std::string{"cannot set its Content-Type"});
    for (const auto& [name, value] : answer.headers)
        if (MHD_add_response_header(&response, name.c_str(), value.c_str()) != MHD_YES)
            return std::unexpected("cannot set its " + name);
    return {};
}

void PageServerCloser::operator()(PageServer* server) const {
    if (!server) return;
    for (auto* daemon : server->daemons) MHD_stop_daemon(daemon);  // its loop never ran
    closeOwnerLookup(server->owners);
    delete server;
}

std::expected<PageServerPtr, std::string> openPageServer(HostSite site, int port, PageServerLimits limits) {
    PageServerPtr server{new PageServer};
    server->site = std::move(site);
    server->site.maxStreams = limits.maxStreams;
    server->limits = limits;
    auto nonces = seededNonceSource();
    if (!nonces) return std::unexpected(nonces.error());
    server->site.nonces = *nonces;
    auto owners = openOwnerLookup();
    if (!owners) return std::unexpected("cannot tell who connects: " + owners.error());
    server->owners = *owners;
    auto listeners = openListeners(port);
    if (!listeners) return std::unexpected(listeners.error());
    server->site.port = listeners->port;
    if (auto started = startDaemons(*server, *listeners); !started) return std::unexpected(started.error());
    return server;
}

int pageServerPort(const PageServer& server) { return server.site.port; }

std::string pageServerUrl(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

LoopPart pageServerPart(PageServer& server) {
    return LoopPart{[&server] { return serverWait(server); },
                    [&server](std::span<const pollfd> ready) { serverRun(server, ready); },
                    [&server] { serverEnd(server); }};
}

void answerWaitingGalleries(PageServer& server) {
    for (auto [connection, pending] : server.galleryWaiters) {
        pending->gallery = GalleryWait::ready;
        MHD_resume_connection(connection);
    }
    if (!server.galleryWaiters.empty()) server.runAgain = true;
    server.galleryWaiters.clear();
}

std::size_t openStreams(const PageServer& server) { return server.streams.size(); }

std::size_t refusedConnections(const PageServer& server) { return server.refused; }
