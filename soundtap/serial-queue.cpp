#include "soundtap/serial-queue.h"

#include <cerrno>
#include <cstdint>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <pulse/mainloop.h>

namespace {

// Runs what was posted, one task at a time; ends the loop once the queue is closed and empty.
void runPosted(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* userdata) {
    auto& tasks = *static_cast<QueueTasks*>(userdata);
    std::uint64_t count;
    // Reset before taking tasks: a task posted from here on writes again and wakes the loop.
    while (read(tasks.wakeup, &count, sizeof count) < 0 && errno == EINTR) {}
    for (;;) {
        QueueTask task;
        {
            const std::lock_guard lock{tasks.mutex};
            if (tasks.pending.empty()) {
                if (tasks.closing) pa_mainloop_quit(tasks.loop, 0);
                return;
            }
            task = std::move(tasks.pending.front());
            tasks.pending.pop_front();
        }
        task();
    }
}

void serve(std::shared_ptr<QueueTasks> tasks) {
    pa_mainloop_run(tasks->loop, nullptr);
    pa_mainloop_get_api(tasks->loop)->io_free(tasks->wakeupEvent);
    pa_mainloop_free(tasks->loop);
    close(tasks->wakeup);
}

void wake(QueueTasks& tasks) {
    const std::uint64_t one = 1;
    while (write(tasks.wakeup, &one, sizeof one) < 0 && errno == EINTR) {}
}

}  // namespace

SerialQueue::SerialQueue(std::string queueLabel) : label{std::move(queueLabel)}, tasks{std::make_shared<QueueTasks>()} {
    tasks->wakeup = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    tasks->loop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(tasks->loop);
    tasks->wakeupEvent = api->io_new(api, tasks->wakeup, PA_IO_EVENT_INPUT, runPosted, tasks.get());
    worker = std::thread{serve, tasks};
    // Thread names hold 15 bytes; the label's tail is the telling part.
    const std::string name = label.size() > 15 ? label.substr(label.size() - 15) : label;
    pthread_setname_np(worker.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    {
        const std::lock_guard lock{tasks->mutex};
        tasks->closing = true;
    }
    wake(*tasks);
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
    wake(*queue.tasks);
}

bool isCurrentQueue(const SerialQueue& queue) {
    return queue.worker.get_id() == std::this_thread::get_id();
}

pa_mainloop_api* queueLoopApi(SerialQueue& queue) {
    return pa_mainloop_get_api(queue.tasks->loop);
}
