#pragma once
// The host's web server on 127.0.0.1: the gallery, one page per placed widget, a stream of new
// drawings per widget, and the toggle post (what is answered: host-routes.h). One event loop serves
// every connection, so idle, slow and streaming clients cost a connection slot each and never hold
// up a page; each request must arrive whole, within its size limits and its deadline.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "widget/host/host-routes.h"

// What one client may cost the host. Anything over a limit is refused or cut off, never stored.
struct PageServerLimits {
    std::size_t maxHeadBytes = 16 * 1024;  // request line and headers together (431 beyond)
    std::size_t maxBodyBytes = 16 * 1024;  // declared or chunked (413 beyond)
    // For a whole request, head and body, counted from the connection's start or the end of its
    // previous request; a connection that has not sent its request by then is closed.
    std::chrono::milliseconds requestDeadline{10'000};
    unsigned maxConnections = 1000;  // idle, half-sent and streaming ones alike
    int maxStreams = 256;            // open event streams (503 beyond)
};

struct PageServer;  // the listening server and its threads

struct PageServerHandle {
    std::unique_ptr<PageServer> server;
    int port = 0;

    PageServerHandle();
    PageServerHandle(PageServerHandle&&) noexcept;
    PageServerHandle& operator=(PageServerHandle&&) noexcept;
    ~PageServerHandle();  // stops the server if still running
};

[[nodiscard]] std::expected<PageServerHandle, std::string> startPageServer(WidgetBoard& board, PageServerRoutes routes,
                                                                           PageContext context, int port,
                                                                           PageServerLimits limits = {});
void stopPageServer(PageServerHandle& handle);
[[nodiscard]] std::string pageServerUrl(const PageServerHandle& handle);
