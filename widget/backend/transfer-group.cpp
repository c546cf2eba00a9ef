/*
 * Keeps a mutex-guarded queue that completions fill and next empties. start reserves a slot before
 * it hands the request to the engine, so the request counts as under way from that moment.
 * Cancelling takes nothing off the books: the destructor relies on each cancelled request still
 * delivering its completion, and waits until there are as many completions as slots.
 */
#include "widget/backend/transfer-group.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

// Shared with the completions, which may run on the engine's thread after a cancel.
struct TransferGroup::Arrivals {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<std::size_t, HttpResult>> answers;  // not yet taken
    std::vector<TransferId> transfers;                       // by index
    std::size_t completed = 0;
    std::size_t taken = 0;
    bool cancelled = false;
};

// onStop_ is initialised last: if a stop was already requested its callback runs right here, and
// cancelAll needs arrivals_.
TransferGroup::TransferGroup(HttpEngine& engine, std::stop_token stop)
    : engine_(engine), arrivals_(std::make_shared<Arrivals>()), onStop_(std::move(stop), [this] { cancelAll(); }) {}

TransferGroup::~TransferGroup() {
    cancelAll();
    std::unique_lock lock{arrivals_->mutex};
    arrivals_->arrived.wait(lock, [this] { return arrivals_->completed == arrivals_->transfers.size(); });
}

std::size_t TransferGroup::start(HttpRequest request) {
    std::unique_lock lock{arrivals_->mutex};
    std::size_t index = arrivals_->transfers.size();
    arrivals_->transfers.push_back(0);
    // Released for the handover: deliver locks the same mutex, so a completion run on this thread
    // inside startTransfer would deadlock.
    lock.unlock();
    // Holds its own share of the arrivals, since the destructor may see the last completion and
    // finish before notify_all runs.
    auto deliver = [arrivals = arrivals_, index](HttpResult result) {
        {
            std::lock_guard guard{arrivals->mutex};
            arrivals->answers.emplace_back(index, std::move(result));
            ++arrivals->completed;
        }
        arrivals->arrived.notify_all();
    };
    TransferId id = startTransfer(engine_, std::move(request), std::move(deliver));
    lock.lock();
    // The id is stored and the flag read under one lock, so either cancelAll copies the id or this
    // thread sees cancelled.
    arrivals_->transfers[index] = id;
    // A group stopped before, or while, the request was handed over: cancelAll did not know its id.
    if (arrivals_->cancelled) {
        lock.unlock();
        cancelTransfer(engine_, id);
    }
    return index;
}

std::optional<std::pair<std::size_t, HttpResult>> TransferGroup::next(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock{arrivals_->mutex};
    auto& arrivals = *arrivals_;
    auto ready = [&arrivals] { return !arrivals.answers.empty() || arrivals.taken == arrivals.transfers.size(); };
    if (until == std::chrono::steady_clock::time_point::max())
        arrivals.arrived.wait(lock, ready);
    else if (!arrivals.arrived.wait_until(lock, until, ready))
        return std::nullopt;
    // Ready without an answer means that every started request has already been taken.
    if (arrivals.answers.empty()) return std::nullopt;
    auto answer = std::move(arrivals.answers.front());
    arrivals.answers.pop_front();
    ++arrivals.taken;
    return answer;
}

void TransferGroup::cancelAll() {
    std::vector<TransferId> transfers;
    {
        std::lock_guard lock{arrivals_->mutex};
        arrivals_->cancelled = true;
        // Copied so that cancelTransfer is called without the mutex, which a completion it
        // triggers would need.
        transfers = arrivals_->transfers;
    }
    for (auto id : transfers)
        if (id != 0) cancelTransfer(engine_, id);  // 0: still being handed over; start cancels it
}

HttpResult performTransfer(HttpEngine& engine, HttpRequest request, std::stop_token stop) {
    TransferGroup group{engine, std::move(stop)};
    group.start(std::move(request));
    return std::move(group.next()->second);  // one request started: one answer
}
