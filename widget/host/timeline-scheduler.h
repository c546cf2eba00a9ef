#pragma once
// Drives the timelines of the placed widgets: asks for the first timeline at once, the next one at
// (never before) each timeline's reload instant, and again for every widget on a reload request.
// A burst of requests while a fetch is under way folds into one more fetch after it.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "widget/data/instant.h"
#include "widget/data/tasks-entry.h"

struct TimelineUpdate {
    TasksEntry entry;     // the timeline's first (and only) entry
    Instant reloadAfter;  // ask again at or after this instant
};

// Starts one getTimeline for the widget at `index` and calls `done` exactly once, from any thread.
using TimelineSource = std::function<void(std::size_t index, std::function<void(TimelineUpdate)> done)>;
// Told about each widget's new timeline, on the thread that delivered it.
using TimelineListener = std::function<void(std::size_t index, const TimelineUpdate&)>;
using Clock = std::function<Instant()>;

struct ScheduledWidget {
    std::optional<Instant> reloadAfter;  // absent until the first timeline arrived
    bool fetching = false;
    bool reloadPending = true;  // the first timeline is due at once
    std::size_t fetches = 0;
};

struct TimelineScheduler {
    TimelineSource source;
    TimelineListener listener;
    Clock clock;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<ScheduledWidget> widgets;
    bool stopping = false;
    std::thread thread;
};

void startScheduler(TimelineScheduler& scheduler, std::size_t widgetCount);
void requestReloadAll(TimelineScheduler& scheduler);
// Asks for a new timeline of one widget (after an action ran in it).
void requestReload(TimelineScheduler& scheduler, std::size_t index);
// Stops the loop; timelines still under way are awaited so no callback outlives the scheduler.
void stopScheduler(TimelineScheduler& scheduler);

// The widgets due now, marked as fetching. Pure bookkeeping, exposed for tests.
[[nodiscard]] std::vector<std::size_t> takeDueWidgets(std::vector<ScheduledWidget>& widgets, Instant now);
// The earliest reload instant among widgets that wait for one; absent when none does.
[[nodiscard]] std::optional<Instant> nextReloadInstant(const std::vector<ScheduledWidget>& widgets);
