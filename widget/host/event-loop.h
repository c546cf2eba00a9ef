#pragma once
// The host's one event loop: a thread that alone runs its parts. Each round it asks every part
// what it waits on (descriptors and a deadline), polls them all at once, then lets every part
// act on what happened. Other threads reach the loop only by posting a job, which the loop runs
// at the start of its next round; that queue is the one thing the loop shares.

#include <poll.h>

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

using LoopClock = std::chrono::steady_clock;

struct LoopWait {
    std::vector<pollfd> fds;
    std::optional<LoopClock::time_point> until;  // the part has something to do then
};

struct LoopPart {
    std::function<LoopWait()> wait;
    // Every round, with the part's own descriptors as polled (in the order `wait` gave them).
    std::function<void(std::span<const pollfd> ready)> run;
    // Once, on the loop's thread, after the last round: the part lets go of what it holds.
    std::function<void()> end;
};

class EventLoop {
public:
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;
    ~EventLoop();  // stops the loop if it still runs

    [[nodiscard]] static std::expected<std::unique_ptr<EventLoop>, std::string> create();
    // Starts the thread, once; parts run only on it from then on. Jobs posted before wait for it.
    void start(std::vector<LoopPart> parts);
    // From any thread: runs `job` on the loop's thread. Jobs posted once the loop has stopped are
    // dropped unrun.
    void post(std::function<void()> job);
    // From any thread but the loop's: ends the loop after its current round and waits for it.
    void stop();

private:
    EventLoop() = default;
    void run();
    [[nodiscard]] bool runPosted();  // false once stopping

    std::vector<LoopPart> parts_;
    int wake_ = -1;  // eventfd: a job was posted, or the loop must stop
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

// The time a poll may sleep until `until` (rounded up), or -1 without a deadline.
[[nodiscard]] int pollTimeoutMs(std::optional<LoopClock::time_point> until, LoopClock::time_point now);
