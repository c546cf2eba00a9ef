#pragma once
// The HTTP engine: a libcurl multi handle driven by one worker thread. The program's edge makes one
// and hands it down by reference; its owner's end (or shutDownTransfers) stops the thread and joins
// it. Requests are handed to it through a queue; it keeps connections open for reuse, runs at most six requests at once
// to one origin over HTTP/1.1 (or a hundred streams once the origin is seen to multiplex HTTP/2), and keeps the rest
// waiting as bare requests: curl's handle and buffers are made only when a slot frees up. It calls each request's
// completion once, on its own thread. No cookie engine, no disk state, no logging: every failure carries its cause
// instead.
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
inline constexpr int maxStreamsPerOrigin = 100;    // HTTP/2, over one connection: curl's own stream limit
inline constexpr std::size_t maxResponseBytes = 8 * 1024 * 1024;  // one answer, unless the request says less
inline constexpr std::size_t unlimitedBytes = std::size_t(-1);

// The stall clock that several requests share: each of them gives up once none of them has made
// progress (connected, sent or received a byte, completed) for its stall limit. One refresh is
// one watch, so a stalled origin costs one limit, not one per request, and a request that waits
// for a free connection does not stall while the others move on. The clock runs only while some
// request of the watch is under way: a watch used again after a pause starts afresh. The watch also
// holds the byte budget of all its answers together: the request whose body would pass it fails.
struct TransferWatch;
[[nodiscard]] std::shared_ptr<TransferWatch> makeTransferWatch(std::size_t maxTotalBytes = unlimitedBytes);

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
    std::size_t maxBytes = maxResponseBytes;  // a longer body fails the request
    std::shared_ptr<TransferWatch> watch;     // absent: a watch of the request's own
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

struct HttpError {
    HttpFailure kind = HttpFailure::transport;
    // What failed, in curl's words where curl said it: "GET <url>: <what>". Never the cookie.
    std::string cause;
};

using HttpResult = std::expected<HttpResponse, HttpError>;
using TransferId = std::uint64_t;
using TransferDone = std::function<void(HttpResult)>;

struct HttpEngineCore;  // http-engine.cpp

class HttpEngine {
public:
    HttpEngine();   // starts the thread; a failed setup fails every transfer with its cause
    ~HttpEngine();  // shutDownTransfers, then frees curl's handles
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    [[nodiscard]] HttpEngineCore& core() { return *core_; }

private:
    std::unique_ptr<HttpEngineCore> core_;
};

// Queues the request; `done` runs exactly once, on the engine's thread, and must be quick. Once the
// engine is shut down (or could not be set up), `done` runs at once on the calling thread.
TransferId startTransfer(HttpEngine& engine, HttpRequest request, TransferDone done);
// Ends the transfer at once with `cancelled`, if it has not completed yet.
void cancelTransfer(HttpEngine& engine, TransferId id);
// Ends every transfer with `cancelled`, stops the engine's thread and waits for it; every later
// transfer ends with `cancelled` as soon as it is started. Calling it again does nothing.
void shutDownTransfers(HttpEngine& engine);
