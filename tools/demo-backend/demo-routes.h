#pragma once
// What the demo backend answers to one request, apart from sockets and threads: the caller hands
// in the request as it came and the current time, and sends back the response as it is returned.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo-backend/demo-faults.h"
#include "tools/demo-backend/demo-store.h"

struct DemoRequest {
    std::string method;
    std::string target;  // path and query as sent, still percent-encoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Always a JSON body, except for statuses that carry none (204, 304).
struct DemoResponse {
    int status = 200;
    std::string body;
};

struct DemoState {
    DemoStore store;
    DemoStore initialStore;  // what "/_control/reset" goes back to
    FaultTable faults;
    std::string cookie;
    std::optional<std::string> controlToken;  // runtime control is off without one
    // Kept by the server around each request; "/_control/stats" shows them.
    int requestsInFlight = 0;
    int peakRequestsInFlight = 0;
};

[[nodiscard]] DemoState makeDemoState(DemoStore store, FaultTable faults, std::string cookie,
                                      std::optional<std::string> controlToken);

// The latency to add before answering `request`, from the fault table.
[[nodiscard]] int plannedLatencyMs(const DemoState& state, const DemoRequest& request);

[[nodiscard]] DemoResponse handleRequest(DemoState& state, const DemoRequest& request, DemoTime now);

// Header values by name, compared without regard to case, in the order sent.
[[nodiscard]] std::vector<std::string> headerValues(const DemoRequest& request, std::string_view name);
