/*
 * Passes jobs from posting threads to one thread through a queue and a stop flag, both guarded by
 * the mutex. The thread ends only when the queue is empty, so stopping waits for the jobs already
 * posted.
 */
#include "widget/host/serial-worker.h"

namespace {

void runJobs(SerialWorker& worker) {
    std::unique_lock lock{worker.mutex};
    for (;;) {
        worker.wake.wait(lock, [&] { return worker.stopping || !worker.jobs.empty(); });
        if (worker.jobs.empty()) return;  // stopping, nothing left
        auto job = std::move(worker.jobs.front());
        worker.jobs.pop_front();
        // Unlocked while the job runs, so others can post meanwhile, as can the job itself.
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace

void startWorker(SerialWorker& worker) { worker.thread = std::thread{runJobs, std::ref(worker)}; }

bool postJob(SerialWorker& worker, std::function<void()> job) {
    std::lock_guard lock{worker.mutex};
    if (worker.stopping) return false;
    worker.jobs.push_back(std::move(job));
    worker.wake.notify_one();
    return true;
}

void stopWorker(SerialWorker& worker) {
    {
        std::lock_guard lock{worker.mutex};
        worker.stopping = true;
        worker.wake.notify_one();
    }
    if (worker.thread.joinable()) worker.thread.join();
}
