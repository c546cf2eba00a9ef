#pragma once
// The widget's timeline provider: what the host calls for a placeholder, a snapshot and a
// timeline. Snapshots and timelines run as background tasks of the caller's `tasks` and call their
// completion exactly once, from the task's thread (or at once on the calling thread for a preview
// without a session). No failure ever reaches the host: every call ends with an entry; a task
// stopped by its owner ends early with what it has (the cache, or unavailable).

#include <functional>

#include "widget/backend/http-engine.h"
#include "widget/records/container.h"
#include "widget/refresh/background-tasks.h"
#include "widget/time/calendar.h"
#include "widget/records/tasks-entry.h"
#include "widget/records/timeline.h"

inline constexpr double timelineRefreshSeconds = 900;

struct TasksProvider {
    HttpEngine& engine;         // the program's, handed down; outlives every task of the provider
    ContainerFolder container;  // the session and the cache, as the program's edge resolved it

    // The sample tasks, dated now; returned at once.
    [[nodiscard]] static TasksEntry placeholder(const HostContext& context);
    // A preview without a session gets the placeholder at once; everything else a loaded entry.
    void getSnapshot(const HostContext& context, BackgroundTasks& tasks,
                     std::function<void(TasksEntry)> completion) const;
    // One loaded entry, to be reloaded after 15 minutes or at the next local midnight.
    void getTimeline(const HostContext& context, BackgroundTasks& tasks,
                     std::function<void(Timeline)> completion) const;
};

// When a timeline whose entry is dated `entryDate` should be reloaded: 15 minutes later, or the
// start of the next local day if that comes strictly earlier.
[[nodiscard]] Instant reloadInstant(Instant entryDate, const Calendar& calendar);
