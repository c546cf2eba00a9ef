#pragma once
// The host's web server on the loopback (127.0.0.1 and [::1]): the gallery, one page per placed
// widget, a stream of new drawings per widget, and the toggle post (what is answered:
// host-routes.h). It runs as a part of the host's event loop, which alone touches it: idle, slow
// and streaming clients cost a connection slot each and never hold up a page, and nothing here
// waits. Only connections that the host's own user opened are taken; each request must arrive
// whole, within its size limits and its deadline.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "widget/host/event-loop.h"
#include "widget/host/host-routes.h"
#include "widget/host/peer-owner.h"

struct MHD_Response;

// What one client may cost the host. Anything over a limit is refused or cut off, never stored.
struct PageServerLimits {
    std::size_t maxHeadBytes = 16 * 1024;  // request line and header lines together (431 beyond)
    std::size_t maxBodyBytes = 16 * 1024;  // declared or chunked (413 beyond)
    // For a whole request, head and body, counted from the connection's start or the end of its
    // previous request; a connection that has not sent its request by then is closed.
    std::chrono::milliseconds requestDeadline{10'000};
    unsigned maxConnections = 1000;                    // idle, half-sent and streaming ones alike
    int maxStreams = 256;                              // open event streams (503 beyond)
    std::chrono::milliseconds keepAliveEvery{25'000};  // an idle stream says it is still there
    uid_t owner = ::geteuid();                         // the one user whose connections are taken
};

struct PageServer;
struct PageServerCloser {
    void operator()(PageServer* server) const;
};
using PageServerPtr = std::unique_ptr<PageServer, PageServerCloser>;

// Listens on 127.0.0.1:`port` and [::1]:`port` (0: a port free on both), once the kernel has shown
// that it can tell who connects; the cause otherwise. Nothing is served until its part runs in a
// loop.
[[nodiscard]] std::expected<PageServerPtr, std::string> openPageServer(HostSite site, int port,
                                                                       PageServerLimits limits = {});
[[nodiscard]] int pageServerPort(const PageServer& server);
[[nodiscard]] std::string pageServerUrl(int port);  // "http://127.0.0.1:<port>/"

// The server's share of a loop: it serves its connections, and wakes its idle streams whenever the
// board has new drawings. Its end stops listening and closes every connection.
[[nodiscard]] LoopPart pageServerPart(PageServer& server);

// On the loop's thread only:
// The gallery's previews are in: every gallery request waiting for them is answered.
void answerWaitingGalleries(PageServer& server);
// Open event streams.
[[nodiscard]] std::size_t openStreams(const PageServer& server);
// Connections closed unread: another user's, or ones whose owner the kernel could not name.
[[nodiscard]] std::size_t refusedConnections(const PageServer& server);

// Causes of failures said once each, up to a bound: a benign one must not hide a later, other one.
struct CauseLog {
    std::vector<std::string> said;
    std::size_t bound = 16;
};
// The line to write for `cause`: absent when it was said already or the bound is reached.
[[nodiscard]] std::optional<std::string> causeToSay(CauseLog& log, std::string cause);

// Puts the answer's headers on a response: all of them, or the failure (a page must not go out
// without its policy).
[[nodiscard]] std::expected<void, std::string> addAnswerHeaders(MHD_Response& response, const HostAnswer& answer);
