#pragma once
// A labelled work queue served by one thread: tasks run one at a time, in the order posted.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using QueueTask = std::move_only_function<void()>;

// Shared by the queue and its thread, so that the thread may outlive the queue by a task.
struct QueueTasks {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QueueTask> pending;
    bool closing = false;
};

struct SerialQueue {
    std::string label;
    std::shared_ptr<QueueTasks> tasks;
    std::thread worker;

    explicit SerialQueue(std::string queueLabel);
    ~SerialQueue();  // what is queued still runs; then the thread ends
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
};

std::shared_ptr<SerialQueue> makeSerialQueue(std::string label);
void post(SerialQueue& queue, QueueTask task);
