#include "widget/host/timeline-scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

TasksEntry anyEntry(Instant at) { return TasksEntry{at, SignedOutContent{}, std::nullopt}; }

TEST(TakeDueWidgets, PicksPendingAndReachedOnly) {
    std::vector<ScheduledWidget> widgets(4);
    widgets[0].reloadPending = true;
    widgets[1] = {Instant{100}, false, false, 1};
    widgets[2] = {Instant{200}, false, false, 1};
    widgets[3] = {std::nullopt, true, true, 1};  // still fetching: a pending reload waits for it
    auto due = takeDueWidgets(widgets, Instant{100});
    EXPECT_EQ(due, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(widgets[0].fetching && widgets[1].fetching);
    EXPECT_FALSE(widgets[1].reloadAfter);
    EXPECT_EQ(nextReloadInstant(widgets), Instant{200});
}

TEST(NextReloadInstant, AbsentWhileNothingWaits) {
    std::vector<ScheduledWidget> widgets(2);
    widgets[0].fetching = true;
    EXPECT_FALSE(nextReloadInstant(widgets));
}

// A source that answers at once with a reload instant a little ahead, and records when it ran.
struct RecordingSource {
    std::mutex mutex;
    std::vector<std::pair<std::size_t, Instant>> calls;
    std::vector<Instant> promised;
    double reloadIn = 0.15;

    void operator()(std::size_t index, const std::function<void(TimelineUpdate)>& done) {
        Instant now = instantNow();
        Instant after = now + reloadIn;
        {
            std::lock_guard lock{mutex};
            calls.emplace_back(index, now);
            promised.push_back(after);
        }
        std::thread{[done, now, after] { done(TimelineUpdate{anyEntry(now), after}); }}.detach();
    }
};

TEST(TimelineScheduler, ReloadsEachWidgetAtButNotBeforeItsInstant) {
    RecordingSource source;
    TimelineScheduler scheduler;
    scheduler.source = [&](std::size_t index, std::function<void(TimelineUpdate)> done) { source(index, done); };
    std::promise<void> enough;
    std::atomic<int> deliveries = 0;
    scheduler.listener = [&](std::size_t, const TimelineUpdate&) {
        if (++deliveries == 6) enough.set_value();
    };
    startScheduler(scheduler, 2);
    enough.get_future().wait();
    stopScheduler(scheduler);

    std::lock_guard lock{source.mutex};
    // Each later call of a widget comes at or after the instant its previous timeline named.
    for (std::size_t widget = 0; widget < 2; ++widget) {
        std::optional<Instant> previousPromise;
        for (std::size_t call = 0; call < source.calls.size(); ++call) {
            if (source.calls[call].first != widget) continue;
            if (previousPromise) {
                EXPECT_GE(source.calls[call].second, *previousPromise);
            }
            previousPromise = source.promised[call];
        }
    }
}

TEST(TimelineScheduler, BurstOfReloadRequestsFoldsIntoOneFetch) {
    std::mutex mutex;
    std::vector<std::function<void(TimelineUpdate)>> waiting;
    std::atomic<int> calls = 0;
    TimelineScheduler scheduler;
    scheduler.source = [&](std::size_t, std::function<void(TimelineUpdate)> done) {
        ++calls;
        std::lock_guard lock{mutex};
        waiting.push_back(std::move(done));
    };
    auto answerAll = [&] {
        std::vector<std::function<void(TimelineUpdate)>> now;
        {
            std::lock_guard lock{mutex};
            now.swap(waiting);
        }
        for (auto& done : now) done(TimelineUpdate{anyEntry(instantNow()), instantNow() + 3600});
        return now.size();
    };
    auto waitForCalls = [&](int count) {
        while (calls.load() < count) std::this_thread::yield();
    };

    startScheduler(scheduler, 1);
    waitForCalls(1);
    for (int burst = 0; burst < 50; ++burst) requestReloadAll(scheduler);  // while the first is under way
    EXPECT_EQ(answerAll(), 1u);
    waitForCalls(2);
    EXPECT_EQ(answerAll(), 1u);
    stopScheduler(scheduler);
    EXPECT_EQ(calls.load(), 2);
}

TEST(TimelineScheduler, StopWaitsForTimelinesUnderWay) {
    std::atomic<bool> delivered = false;
    std::atomic<int> started = 0;
    TimelineScheduler scheduler;
    scheduler.source = [&](std::size_t, std::function<void(TimelineUpdate)> done) {
        ++started;
        std::thread{[done, &delivered] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            delivered = true;
            done(TimelineUpdate{anyEntry(instantNow()), instantNow() + 3600});
        }}.detach();
    };
    startScheduler(scheduler, 3);
    while (started.load() < 3) std::this_thread::yield();
    stopScheduler(scheduler);
    EXPECT_TRUE(delivered.load());
}

}  // namespace
