#pragma once
// One thread that runs posted jobs in order: the host's executor for actions.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct SerialWorker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
};

void startWorker(SerialWorker& worker);
// False once the worker is stopping; the job is then not run.
[[nodiscard]] bool postJob(SerialWorker& worker, std::function<void()> job);
// Runs the jobs already posted, then ends the thread.
void stopWorker(SerialWorker& worker);
