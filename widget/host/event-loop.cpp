/*
 * Runs a set of parts on one thread around poll. Each round runs the posted jobs, gathers the
 * parts' descriptors and their nearest deadline, sleeps, and gives each part its own slice of the
 * results. post and stop change the shared state under the mutex and then write to the wake-up
 * descriptor, which ends a sleep in progress.
 */
#include "widget/host/event-loop.h"
#include "common/system-error.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

int pollTimeoutMs(std::optional<LoopClock::time_point> until, LoopClock::time_point now) {
    if (!until) return -1;
    if (*until <= now) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    // The cap of one day, 86,400,000 ms, keeps the count within int; a later deadline costs an
    // early round and is then waited for again.
    return int(std::min<long long>(ms, 24LL * 3600 * 1000));
}

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
    std::unique_ptr<EventLoop> loop{new EventLoop};
    loop->wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop->wake_ < 0) return std::unexpected(systemErrorText("eventfd"));
    return loop;
}

void EventLoop::start(std::vector<LoopPart> parts) {
    // Set before the thread starts, since run reads parts_ without the lock.
    parts_ = std::move(parts);
    thread_ = std::thread{[this] { run(); }};
}

EventLoop::~EventLoop() {
    stop();
    if (wake_ >= 0) ::close(wake_);
}

void EventLoop::post(std::function<void()> job) {
    {
        std::lock_guard lock{mutex_};
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    std::uint64_t one = 1;
    // Only a full counter (2^64 - 2 wake-ups unread) could refuse this; the loop is awake then.
    (void)!::write(wake_, &one, sizeof one);
}

void EventLoop::stop() {
    {
        std::lock_guard lock{mutex_};
        stopping_ = true;
    }
    std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

bool EventLoop::runPosted() {
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard lock{mutex_};
        if (stopping_) return false;
        // Swapped out so that jobs run without the lock and may post themselves; what they post
        // waits for the next round.
        jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
    return true;
}

void EventLoop::run() {
    std::vector<pollfd> fds;
    std::vector<std::size_t> firsts(parts_.size() + 1);
    while (runPosted()) {
        fds.assign(1, pollfd{wake_, POLLIN, 0});
        std::optional<LoopClock::time_point> until;
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            // Slot 0 is the wake-up descriptor. Two parts with 2 and 0 descriptors give firsts 1,
            // 3, 3: the first gets slots 1 and 2, the second an empty span.
            firsts[i] = fds.size();
            auto wait = parts_[i].wait();
            fds.insert(fds.end(), wait.fds.begin(), wait.fds.end());
            if (wait.until && (!until || *wait.until < *until)) until = wait.until;
        }
        firsts[parts_.size()] = fds.size();
        if (::poll(fds.data(), fds.size(), pollTimeoutMs(until, LoopClock::now())) < 0) {
            if (errno == EINTR) continue;
            // Nothing the loop polls can make poll fail for good (the set is small and valid): say
            // so, and go on rather than spin, at the pace of a wake-up a second.
            std::fprintf(stderr, "quelt-widgets: %s\n", systemErrorText("poll").c_str());
            ::poll(nullptr, 0, 1000);
            continue;
        }
        if (fds[0].revents) {
            // Reading sets the counter back to zero; left unread, it would make the next poll
            // return at once.
            std::uint64_t count = 0;
            (void)!::read(wake_, &count, sizeof count);  // EAGAIN: someone else's wake-up, read already
        }
        for (std::size_t i = 0; i < parts_.size(); ++i)
            parts_[i].run(std::span{fds}.subspan(firsts[i], firsts[i + 1] - firsts[i]));
    }
    // In reverse, so a part ends before those listed ahead of it.
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part)
        if (part->end) part->end();
}
