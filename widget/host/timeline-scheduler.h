#pragma once
// When each placed widget asks for its next timeline: the first at once, the next at (never
// before) its timeline's reload instant, and again on a reload request. A widget asks for one
// timeline at a time: requests while one is under way fold into one more after it. Pure
// bookkeeping of (state, now); the host's loop owns the state and does the asking.

#include <cstddef>
#include <optional>
#include <vector>

#include "widget/time/instant.h"
#include "widget/records/tasks-entry.h"

struct TimelineUpdate {
    TasksEntry entry;     // the timeline's first (and only) entry
    Instant reloadAfter;  // ask again at or after this instant
};

struct ScheduledWidget {
    std::optional<Instant> reloadAfter;  // absent until the first timeline arrived
    bool fetching = false;
    bool reloadPending = true;  // the first timeline is due at once
    std::size_t fetches = 0;
};

// The widgets due now, marked as fetching.
[[nodiscard]] std::vector<std::size_t> takeDueWidgets(std::vector<ScheduledWidget>& widgets, Instant now);
// The earliest reload instant among widgets that wait for one; absent when none does.
[[nodiscard]] std::optional<Instant> nextReloadInstant(const std::vector<ScheduledWidget>& widgets);
// A widget's timeline arrived: it waits for its reload instant (or a pending request) next.
void finishFetch(std::vector<ScheduledWidget>& widgets, std::size_t index, Instant reloadAfter);
// Every widget asks again as soon as it is not fetching.
void requestReloadAll(std::vector<ScheduledWidget>& widgets);
