#pragma once
// What the host answers, apart from how requests arrive: the Host check, the pages, the event
// streams and the toggle post, on plain request and answer records. The transport fills a
// HostRequest only with requests it read in full and within its limits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "widget/host/nonce-source.h"
#include "widget/host/widget-board.h"

struct PageContext {
    std::string nonce;   // of the page's inline scripts and styles: fresh for every page
    std::string secret;  // the host's toggle secret, only for its own pages
    std::string run;     // this run of the host: a page that knew another one takes its frames afresh
};

// Called on the host's loop thread; none of them may wait.
struct PageServerRoutes {
    std::vector<std::string> widgetNames;  // "/widget/<name>" serves the widget at that index
    // A gallery request waits for its previews: the host gets them, then has the page server
    // answer every waiting gallery request (answerWaitingGalleries).
    std::function<void()> galleryWanted;
    std::function<std::string(const PageContext&)> galleryPage;  // from the previews in hand
    std::function<std::string(std::size_t index, const WidgetFrame&, const PageContext&)> widgetPage;
    // Queues the claimed toggle's action.
    std::function<void(std::size_t index, CompleteTaskIntent intent)> runToggle;
};

// What the routes know of the host; touched only on the loop thread.
struct HostSite {
    WidgetBoard* board = nullptr;
    PageServerRoutes routes;
    std::string secret;                 // the toggle secret
    std::string run;                    // see PageContext
    std::optional<NonceSource> nonces;  // of every page; without it no page goes out
    int port = 0;
    int maxStreams = 0;
    int streams = 0;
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
    // The page knew another run of the host: its first event brings the current drawing and this
    // run's identity and toggle secret.
    bool introduce = false;
};

struct HostAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<StreamStart> stream;  // present: the body is that stream; the answer holds a slot
    bool gallery = false;               // the gallery: answered by galleryAnswer once its previews are in
};

// Answers a request whole, or says what it waits for (a stream, the gallery's previews). Nothing
// that fails a check (Host, Sec-Fetch-Site) reaches a route; a person who followed a link from
// another site gets a page that says where the widget lives, drawn from nothing of the host's.
[[nodiscard]] HostAnswer answerRequest(HostSite& site, const HostRequest& request);
// The gallery page, for a request that `answerRequest` left waiting.
[[nodiscard]] HostAnswer galleryAnswer(HostSite& site);
// A short plain-text refusal, the same for every refused request.
[[nodiscard]] HostAnswer plainRefusal(int status, std::string_view why);
// Gives back the slot of a stream that `answerRequest` opened.
void endStream(HostSite& site);

// The text that tells a page about a new drawing (with the host's run and secret when the page is
// to be introduced), and the one that keeps an idle stream open.
[[nodiscard]] std::string streamEventText(const WidgetFrame& frame, const HostSite* introduce = nullptr);
inline constexpr std::string_view streamKeepAliveText = ": still here\n\n";
