#pragma once
// The process's one HTTP engine: a libcurl multi handle driven by one worker thread, created on
// first use and kept until the process ends. Requests are handed to it through a queue; it keeps
// connections open for reuse, opens at most six at once to one origin (the rest of the requests
// wait for one), multiplexes HTTP/2 over one connection, and calls each request's
// completion once, on its own thread. No cookie engine, no disk state, no logging.
//
// Redirects are followed here, hop by hop: the Cookie goes only to the first request's origin,
// an https request never continues over http, only http and https are followed, and a request that
// must stay on its origin fails instead of leaving it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

inline constexpr long lowSpeedTimeoutSeconds = 15;  // no data for this long fails the request
inline constexpr long requestTimeoutSeconds = 60;   // a whole request, redirects included
inline constexpr int maxRedirects = 10;
inline constexpr int maxConnectionsPerOrigin = 6;  // HTTP/1.1; more requests wait for a free one
inline constexpr std::size_t maxResponseBytes = 8 * 1024 * 1024;

// The stall clock that several requests share: each of them gives up once none of them has made
// progress (connected, sent or received a byte, completed) for its stall limit. One refresh is
// one watch, so a stalled origin costs one limit, not one per request, and a request that waits
// for a free connection does not stall while the others move on. The clock runs only while some
// request of the watch is under way: a watch used again after a pause starts afresh.
struct TransferWatch;
[[nodiscard]] std::shared_ptr<TransferWatch> makeTransferWatch();

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value", sent on every hop
    std::string cookie;                // the Cookie header value: only to `url`'s own origin
    bool stayOnOrigin = false;         // a redirect to another origin fails the request
    std::optional<std::string> body;
    std::string trustedCertificatesFile;  // a PEM bundle in place of the system's; tests only
    long stallSeconds = lowSpeedTimeoutSeconds;
    long totalSeconds = requestTimeoutSeconds;
    std::shared_ptr<TransferWatch> watch;  // absent: a watch of the request's own
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

enum class HttpFailure {
    transport,  // no connection, TLS, timeout, a body too large, too many redirects
    cancelled,
    refusedRedirect,  // to another scheme than http(s), from https to http, or off a kept origin
};

using HttpResult = std::expected<HttpResponse, HttpFailure>;
using TransferId = std::uint64_t;
using TransferDone = std::function<void(HttpResult)>;

// Queues the request; `done` runs exactly once, on the engine's thread, and must be quick.
TransferId startTransfer(HttpRequest request, TransferDone done);
// Ends the transfer at once with `cancelled`, if it has not completed yet.
void cancelTransfer(TransferId id);
// Ends every transfer at once with `cancelled`, and every later one as soon as it is started: for a
// process that is shutting down.
void shutDownTransfers();
// Runs a request and waits for it; a stop request cancels it.
[[nodiscard]] HttpResult performTransfer(HttpRequest request, std::stop_token stop = {});
