/*
 * Checks the queue's promises: tasks run in order on one thread, events of its loop fire on that
 * same thread, and the queue may be destroyed from inside a task. Results come back to the test
 * thread either through the join in the queue's destructor or through promises with a ten-second
 * limit, so that a stuck queue fails the test instead of hanging it.
 */
#include "soundtap/serial-queue.h"

#include <future>
#include <set>

#include <pulse/mainloop-api.h>
#include <pulse/timeval.h>

#include <gtest/gtest.h>

namespace {

TEST(SerialQueue, RunsTasksOneAtATimeInOrderOnItsOwnThread) {
    std::vector<int> order;
    std::set<std::thread::id> threads;
    {
        auto queue = makeSerialQueue("ru.quelt.system-audio");
        EXPECT_EQ(queue->label, "ru.quelt.system-audio");
        for (int i = 0; i < 200; ++i) {
            // Unsynchronised on purpose: one thread at a time touches them, which the sanitizers check.
            post(*queue, [&, i] {
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
            });
        }
    }  // dropping the queue runs what was posted

    // Reading without a lock is sound here: the queue's destructor has joined the worker, so its
    // writes are finished and visible.
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// What the audio connection relies on: events of the queue's loop fire on the queue, between tasks.
TEST(SerialQueue, TimerSetFromATaskFiresOnTheQueueThenPostedWorkRuns) {
    auto queue = makeSerialQueue("ru.quelt.test");
    // Carries everything the timer callback needs, since a captureless lambda passed to a C
    // interface can reach it only through userdata.
    struct Probe {
        SerialQueue* queue;
        std::promise<bool> timerOnQueue;
        std::promise<void> followUp;
    } probe{queue.get(), {}, {}};
    post(*queue, [&probe] {
        // The timer is set from inside a task because the loop may be touched only on the queue's
        // thread.
        pa_mainloop_api* api = queueLoopApi(*probe.queue);
        timeval when;
        pa_timeval_add(pa_gettimeofday(&when), 20 * PA_USEC_PER_MSEC);
        api->time_new(api, &when,
                      [](pa_mainloop_api* loop, pa_time_event* event, const timeval*, void* userdata) {
                          auto& p = *static_cast<Probe*>(userdata);
                          // A time event stays allocated after it fires until it is freed.
                          loop->time_free(event);
                          p.timerOnQueue.set_value(isCurrentQueue(*p.queue));
                          // Posting from a callback shows that the loop goes on to serve tasks
                          // after a timer.
                          post(*p.queue, [&p] { p.followUp.set_value(); });
                      },
                      &probe);
    });

    auto onQueue = probe.timerOnQueue.get_future();
    ASSERT_EQ(onQueue.wait_for(std::chrono::seconds{10}), std::future_status::ready);
    EXPECT_TRUE(onQueue.get());
    EXPECT_EQ(probe.followUp.get_future().wait_for(std::chrono::seconds{10}), std::future_status::ready);
    EXPECT_FALSE(isCurrentQueue(*queue));
}

TEST(SerialQueue, MayBeDroppedByItsOwnLastTask) {
    auto queue = makeSerialQueue("ru.quelt.test");
    std::promise<void> ran;
    // Taken before the capture below moves the shared pointer away and leaves queue empty.
    auto* raw = queue.get();
    post(*raw, [held = std::move(queue), &ran]() mutable {
        // This drops the last reference, so the destructor runs on the worker itself, where
        // joining would mean waiting for its own thread; it detaches instead.
        held.reset();
        ran.set_value();
    });

    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds{10}), std::future_status::ready);
}

}  // namespace
