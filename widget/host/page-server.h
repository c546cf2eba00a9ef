#pragma once
// The host's web server on 127.0.0.1: the gallery, one page per placed widget, a stream of new
// drawings per widget, and the toggle post. Every request must name this host in its Host header;
// toggle posts must carry the host's secret and name a toggle the host drew.

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "widget/host/widget-board.h"

struct PageContext {
    std::string nonce;   // of the inline scripts and styles; also on drawings streamed in later
    std::string secret;  // the host's toggle secret, only for its own pages
};

struct PageServerRoutes {
    std::vector<std::string> widgetNames;  // "/widget/<name>" serves the widget at that index
    std::function<std::string(const PageContext&)> galleryPage;
    std::function<std::string(std::size_t index, const WidgetFrame&, const PageContext&)> widgetPage;
    // Runs the claimed toggle's action; called on a server thread, must not block for long.
    std::function<void(std::size_t index, CompleteTaskIntent intent)> runToggle;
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

std::expected<PageServerHandle, std::string> startPageServer(WidgetBoard& board, PageServerRoutes routes,
                                                             PageContext context, int port);
void stopPageServer(PageServerHandle& handle);
std::string pageServerUrl(const PageServerHandle& handle);
