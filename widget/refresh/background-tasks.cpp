#include "widget/refresh/background-tasks.h"

#include <algorithm>

BackgroundTasks::~BackgroundTasks() { stopAndWait(); }

void BackgroundTasks::start(std::function<void(std::stop_token)> work) {
    std::unique_lock lock{mutex_};
    if (stopping_) {
        lock.unlock();
        std::stop_source stopped;
        stopped.request_stop();
        work(stopped.get_token());
        return;
    }
    joinEnded();
    auto& task = tasks_.emplace_back();
    // The thread marks its own record ended as its last step; the record outlives it, since only
    // joinEnded and stopAndWait remove records, and both join first.
    task.thread = std::jthread{[this, &task, work = std::move(work)](std::stop_token stop) {
        work(stop);
        std::lock_guard ended{mutex_};
        task.ended = true;
        taskEnded_.notify_all();
    }};
}

void BackgroundTasks::stopAndWait() {
    std::list<Task> all;
    {
        std::lock_guard lock{mutex_};
        stopping_ = true;
        for (auto& task : tasks_) task.thread.request_stop();
        all.splice(all.end(), tasks_);
    }
    for (auto& task : all) task.thread.join();
}

std::size_t BackgroundTasks::held() {
    std::lock_guard lock{mutex_};
    return tasks_.size();
}

void BackgroundTasks::waitUntilIdle() {
    std::unique_lock lock{mutex_};
    taskEnded_.wait(lock, [this] { return std::ranges::all_of(tasks_, &Task::ended); });
}

void BackgroundTasks::joinEnded() {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        it->thread.join();  // it has nothing left to do but return
        it = tasks_.erase(it);
    }
}
