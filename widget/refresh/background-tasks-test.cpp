/*
 * Tests the thread owner through its visible effects: the count of held threads and what the work
 * itself records. One test stops two running tasks, one hands over work after the stop, and one
 * starts many short tasks in turn. A held count of one after idling is expected, as an ended
 * thread is joined at the next start or the stop.
 */
#include "widget/refresh/background-tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

TEST(BackgroundTasks, StopAsksEveryTaskToStopAndWaitsForIt) {
    std::atomic<int> stopped = 0;
    std::promise<void> bothStarted;
    std::atomic<int> started = 0;
    {
        BackgroundTasks tasks;
        for (int i = 0; i < 2; ++i)
            tasks.start([&](std::stop_token stop) {
                // The second task to arrive releases the test, so the stop finds both bodies
                // running.
                if (++started == 2) bothStarted.set_value();
                std::mutex mutex;
                std::condition_variable_any wake;
                std::unique_lock lock{mutex};
                wake.wait(lock, stop, [] { return false; });  // until stopped, and only then
                ++stopped;
            });
        bothStarted.get_future().wait();
        EXPECT_EQ(tasks.held(), 2u);
        tasks.stopAndWait();
        EXPECT_EQ(stopped.load(), 2);
        EXPECT_EQ(tasks.held(), 0u);
    }
}

TEST(BackgroundTasks, ATaskStartedWhileStoppingRunsAtOnceStopped) {
    BackgroundTasks tasks;
    tasks.stopAndWait();
    // A plain bool is enough: the work has run on this thread before start returns.
    bool ranStopped = false;
    auto caller = std::this_thread::get_id();
    tasks.start(
        [&](std::stop_token stop) { ranStopped = stop.stop_requested() && std::this_thread::get_id() == caller; });
    EXPECT_TRUE(ranStopped);
}

TEST(BackgroundTasks, EndedTasksDoNotPileUp) {
    BackgroundTasks tasks;
    for (int i = 0; i < 100; ++i) {
        tasks.start([](std::stop_token) {});
        // Every task before this one had ended when it started, and was joined then.
        EXPECT_EQ(tasks.held(), 1u);
        tasks.waitUntilIdle();
    }
    EXPECT_EQ(tasks.held(), 1u);
    tasks.start([](std::stop_token) {});
    tasks.waitUntilIdle();
    EXPECT_EQ(tasks.held(), 1u);
}

}  // namespace
