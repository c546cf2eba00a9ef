#pragma once
// The owner of the provider's background tasks: each runs on a thread of its own, and every one
// of them is asked to stop and waited for before its owner goes. A task that has ended is joined
// the next time a task starts, so that threads never pile up.

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

class BackgroundTasks {
public:
    BackgroundTasks() = default;
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;
    ~BackgroundTasks();  // stops and waits for every task

    // Runs `work` on a thread of its own; its stop token is set when the owner stops. Once the
    // owner is stopping, `work` runs at once on the calling thread with its stop token set, so
    // that whatever it completes is still completed exactly once.
    void start(std::function<void(std::stop_token)> work);
    // Asks every task to stop and waits for all of them; later tasks start stopped.
    void stopAndWait();
    // Threads held: running, or ended and not joined yet.
    [[nodiscard]] std::size_t held();
    // Waits until every task held has ended (without joining them).
    void waitUntilIdle();

private:
    struct Task {
        std::jthread thread;
        bool ended = false;
    };
    void joinEnded();  // with the mutex held

    std::mutex mutex_;
    std::condition_variable taskEnded_;
    std::list<Task> tasks_;
    bool stopping_ = false;
};
