#pragma once
// The one way to wait on the engine: requests started together and waited for in one place. Each
// answer is queued as it arrives (on the engine's thread) and the owner takes them in arrival
// order. A stop request cancels every request still under way; so does the group's end, which
// first waits for their completions, so that none outlives it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "widget/backend/http-engine.h"

class TransferGroup {
public:
    explicit TransferGroup(HttpEngine& engine, std::stop_token stop = {});
    ~TransferGroup();
    TransferGroup(const TransferGroup&) = delete;
    TransferGroup& operator=(const TransferGroup&) = delete;

    // Starts the request; its answer comes back with this index (0, 1, ... in start order). Once
    // the group is stopped, the request ends at once as cancelled.
    std::size_t start(HttpRequest request);
    // The next answer to arrive with its index; absent when nothing is under way or `until` passes.
    [[nodiscard]] std::optional<std::pair<std::size_t, HttpResult>> next(
        std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
    // Ends every request still under way as cancelled; their answers still come through next.
    void cancelAll();

private:
    struct Arrivals;
    HttpEngine& engine_;
    std::shared_ptr<Arrivals> arrivals_;
    std::stop_callback<std::function<void()>> onStop_;
};

// Runs one request and waits for it; a stop request cancels it.
[[nodiscard]] HttpResult performTransfer(HttpEngine& engine, HttpRequest request, std::stop_token stop = {});
