#pragma once
// What the host answers, apart from how requests arrive: the Host check, the pages, the event
// streams and the toggle post, on plain request and answer records. The transport fills a
// HostRequest only with requests it read in full and within its limits.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

struct HostSite {
    WidgetBoard* board = nullptr;
    PageServerRoutes routes;
    PageContext context;
    int port = 0;
    int maxStreams = 0;
    std::atomic<int> streams = 0;
};

struct HostRequest {
    std::string method;
    std::string path;                                          // decoded by the transport, without the query
    std::string query;                                         // raw, without "?"
    std::vector<std::pair<std::string, std::string>> headers;  // as received, names in any case
    std::string body;
};

// An event stream of one widget's drawings, from the first one newer than `seenVersion`.
struct StreamStart {
    std::size_t index = 0;
    std::uint64_t seenVersion = 0;
};

struct HostAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<StreamStart> stream;  // present: the body is that stream; the answer holds a slot
};

[[nodiscard]] HostAnswer answerRequest(HostSite& site, const HostRequest& request);
// Gives back the slot of a stream that `answerRequest` opened.
void endStream(HostSite& site);

// The text that tells a page about a new drawing, and the one that keeps an idle stream open.
[[nodiscard]] std::string streamEventText(const WidgetFrame& frame);
inline constexpr std::string_view streamKeepAliveText = ": still here\n\n";
