#include "widget/host/page-server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include "widget/host/host-guard.h"

namespace {

constexpr std::size_t serverThreads = 32;
constexpr int maxStreams = 24;  // leaves threads for pages and posts
constexpr auto keepAliveEvery = std::chrono::seconds(25);

// cpp-httplib keeps its listening socket to itself and listens with a backlog of 5.
struct LoopbackServer : httplib::Server {
    int listeningFd() const { return int(svr_sock_); }
};

std::optional<std::size_t> widgetIndex(const PageServerRoutes& routes, std::string_view name) {
    for (std::size_t i = 0; i < routes.widgetNames.size(); ++i)
        if (routes.widgetNames[i] == name) return i;
    return std::nullopt;
}

void sendHtml(httplib::Response& res, std::string html, const std::string& nonce) {
    res.set_header("Content-Security-Policy", contentSecurityPolicy(nonce));
    res.set_content(std::move(html), "text/html; charset=utf-8");
}

void refuse(httplib::Response& res, int status, std::string_view why) {
    res.status = status;
    res.set_content(std::string{why} + "\n", "text/plain; charset=utf-8");
}

std::string eventText(const WidgetFrame& frame) {
    nlohmann::json payload{{"version", frame.version}, {"html", frame.html}};
    return "event: widget\ndata: " + payload.dump() + "\n\n";
}

}  // namespace

struct PageServer {
    LoopbackServer http;
    WidgetBoard* board = nullptr;
    PageServerRoutes routes;
    PageContext context;
    int port = 0;
    std::atomic<int> streams = 0;
    std::thread thread;
};

namespace {

bool guardRequest(PageServer& server, const httplib::Request& req, httplib::Response& res) {
    if (!isAllowedHostHeader(req.get_header_value("Host"), server.port)) {
        refuse(res, 421, "wrong host");
        return false;
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    res.set_header("Cross-Origin-Resource-Policy", "same-origin");
    return true;
}

void serveWidgetPage(PageServer& server, const httplib::Request& req, httplib::Response& res) {
    auto index = widgetIndex(server.routes, req.matches[1].str());
    if (!index) return refuse(res, 404, "no such widget");
    sendHtml(res, server.routes.widgetPage(*index, currentFrame(*server.board, *index), server.context),
             server.context.nonce);
}

void serveStream(PageServer& server, const httplib::Request& req, httplib::Response& res) {
    auto index = widgetIndex(server.routes, req.matches[1].str());
    if (!index) return refuse(res, 404, "no such widget");
    if (server.streams.fetch_add(1) >= maxStreams) {
        server.streams.fetch_sub(1);
        return refuse(res, 503, "too many pages open");
    }
    std::uint64_t seen = 0;
    if (req.has_param("since")) seen = std::strtoull(req.get_param_value("since").c_str(), nullptr, 10);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&server, index = *index, seen](std::size_t, httplib::DataSink& sink) mutable {
            auto frame = waitForFrame(*server.board, index, seen, keepAliveEvery);
            std::string text;
            if (frame) {
                seen = frame->version;
                text = eventText(*frame);
            } else {
                std::lock_guard lock{server.board->mutex};
                if (server.board->closing) return false;
                text = ": still here\n\n";
            }
            return sink.write(text.data(), text.size());
        },
        [&server](bool) { server.streams.fetch_sub(1); });
}

void serveTogglePost(PageServer& server, const httplib::Request& req, httplib::Response& res) {
    if (!isAllowedOriginHeader(req.get_header_value("Origin"), server.port)) return refuse(res, 403, "forbidden");
    if (!secretsEqual(req.get_header_value("X-Quelt-Token"), server.context.secret)) return refuse(res, 403, "forbidden");
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body["widget"].is_string() || !body["version"].is_number_unsigned() ||
        !body["toggle"].is_number_unsigned())
        return refuse(res, 403, "forbidden");
    auto index = widgetIndex(server.routes, body["widget"].get<std::string>());
    if (!index) return refuse(res, 403, "forbidden");
    auto claimed = claimToggle(*server.board, *index, body["version"].get<std::uint64_t>(),
                               body["toggle"].get<std::size_t>());
    if (claimed.claim == ToggleClaim::unknownToggle) return refuse(res, 403, "forbidden");
    if (claimed.claim == ToggleClaim::accepted) server.routes.runToggle(*index, *claimed.intent);
    res.status = 202;
    res.set_content("{\"accepted\":true}", "application/json");
}

void installRoutes(PageServer& server) {
    auto& http = server.http;
    http.set_pre_routing_handler([&server](const httplib::Request& req, httplib::Response& res) {
        return guardRequest(server, req, res) ? httplib::Server::HandlerResponse::Unhandled
                                              : httplib::Server::HandlerResponse::Handled;
    });
    http.Get("/", [&server](const httplib::Request&, httplib::Response& res) {
        sendHtml(res, server.routes.galleryPage(server.context), server.context.nonce);
    });
    http.Get(R"(/widget/([A-Za-z]+))",
             [&server](const httplib::Request& req, httplib::Response& res) { serveWidgetPage(server, req, res); });
    http.Get(R"(/events/([A-Za-z]+))",
             [&server](const httplib::Request& req, httplib::Response& res) { serveStream(server, req, res); });
    http.Post("/toggle",
              [&server](const httplib::Request& req, httplib::Response& res) { serveTogglePost(server, req, res); });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content("not found\n", "text/plain; charset=utf-8");
    });
    http.set_payload_max_length(16 * 1024);
}

}  // namespace

std::expected<PageServerHandle, std::string> startPageServer(WidgetBoard& board, PageServerRoutes routes,
                                                             PageContext context, int port) {
    auto server = std::make_unique<PageServer>();
    server->board = &board;
    server->routes = std::move(routes);
    server->context = std::move(context);
    server->http.new_task_queue = [] { return new httplib::ThreadPool(serverThreads); };
    // The library's default also sets SO_REUSEPORT, which would let a second host share the port.
    server->http.set_socket_options([](int fd) {
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    server->http.set_tcp_nodelay(true);  // headers and body go out as separate writes
    installRoutes(*server);
    if (port == 0) {
        server->port = server->http.bind_to_any_port("127.0.0.1");
        if (server->port <= 0) return std::unexpected(std::string{"cannot listen on 127.0.0.1"});
    } else if (server->http.bind_to_port("127.0.0.1", port)) {
        server->port = port;
    } else {
        return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    ::listen(server->http.listeningFd(), 512);
    server->thread = std::thread{[raw = server.get()] { raw->http.listen_after_bind(); }};
    PageServerHandle handle;
    handle.port = server->port;
    handle.server = std::move(server);
    return handle;
}

void stopPageServer(PageServerHandle& handle) {
    if (!handle.server) return;
    closeBoard(*handle.server->board);
    handle.server->http.stop();
    if (handle.server->thread.joinable()) handle.server->thread.join();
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
