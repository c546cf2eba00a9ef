#pragma once
// When the host asks for the next timeline. The provider's timeline is the same for every family,
// so one refresh round feeds them all: the first is due at once, the next at (never before) the
// last one's reload instant, and again on a reload request. A round starts only while something is
// shown: a due round waits, costing the backend nothing, until a page or stream is open. One round
// at a time: requests while one is under way fold into one more after it. Pure bookkeeping of
// (state, now, shown); the host's loop owns the state and does the asking.

#include <cstddef>
#include <optional>

#include "widget/time/instant.h"
#include "widget/records/tasks-entry.h"

struct TimelineUpdate {
    TasksEntry entry;     // the timeline's first (and only) entry
    Instant reloadAfter;  // ask again at or after this instant
};

struct RefreshSchedule {
    std::optional<Instant> reloadAfter;  // of the last round; absent until one arrived
    bool fetching = false;
    bool reloadPending = true;  // the first round is due at once
    std::size_t rounds = 0;
};

// True when a round is due at `now` and none is under way, shown or not.
[[nodiscard]] bool roundDue(const RefreshSchedule& schedule, Instant now);
// Starts the due round when something is shown: true when the caller is to fetch it.
[[nodiscard]] bool takeDueRound(RefreshSchedule& schedule, Instant now, bool shown);
// The instant the next round falls due by itself; absent while one is under way or none is known.
[[nodiscard]] std::optional<Instant> nextReloadInstant(const RefreshSchedule& schedule);
// A round's timeline arrived: the next waits for its reload instant (or a pending request).
void finishRound(RefreshSchedule& schedule, Instant reloadAfter);
// The next round is due as soon as none is under way.
void requestReload(RefreshSchedule& schedule);
