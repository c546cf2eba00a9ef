#include "soundtap/serial-queue.h"

#include <pthread.h>

namespace {

void serve(std::shared_ptr<QueueTasks> tasks) {
    for (;;) {
        QueueTask task;
        {
            std::unique_lock lock{tasks->mutex};
            tasks->changed.wait(lock, [&] { return tasks->closing || !tasks->pending.empty(); });
            if (tasks->pending.empty()) return;
            task = std::move(tasks->pending.front());
            tasks->pending.pop_front();
        }
        task();
    }
}

}  // namespace

SerialQueue::SerialQueue(std::string queueLabel)
    : label{std::move(queueLabel)}, tasks{std::make_shared<QueueTasks>()}, worker{serve, tasks} {
    // Thread names hold 15 bytes; the label's tail is the telling part.
    const std::string name = label.size() > 15 ? label.substr(label.size() - 15) : label;
    pthread_setname_np(worker.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    {
        const std::lock_guard lock{tasks->mutex};
        tasks->closing = true;
    }
    tasks->changed.notify_all();
    if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();  // dropped by one of its own tasks: the thread ends after it
    } else {
        worker.join();
    }
}

std::shared_ptr<SerialQueue> makeSerialQueue(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

void post(SerialQueue& queue, QueueTask task) {
    {
        const std::lock_guard lock{queue.tasks->mutex};
        queue.tasks->pending.push_back(std::move(task));
    }
    queue.tasks->changed.notify_one();
}
