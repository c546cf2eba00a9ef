#pragma once
// A labelled work queue served by one thread: tasks run one at a time, in the order posted.
// The thread waits in an event loop that audio-server connections made from its own tasks can
// join, so that their callbacks run on the queue too, with no second thread to hand over to.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct pa_mainloop;
struct pa_mainloop_api;
struct pa_io_event;

using QueueTask = std::move_only_function<void()>;

// Shared by the queue and its thread, so that the thread may outlive the queue by a task.
struct QueueTasks {
    std::mutex mutex;
    std::deque<QueueTask> pending;
    bool closing = false;
    int wakeup = -1;  // eventfd: posted tasks wait here
    pa_mainloop* loop = nullptr;
    pa_io_event* wakeupEvent = nullptr;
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

bool isCurrentQueue(const SerialQueue& queue);
// The queue's event loop; to be used from the queue's own tasks and callbacks only.
pa_mainloop_api* queueLoopApi(SerialQueue& queue);
