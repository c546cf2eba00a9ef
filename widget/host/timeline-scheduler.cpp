/*
 * Moves one RefreshSchedule through its cycle: takeDueRound turns a due schedule into a fetching
 * one, finishRound ends the fetch and sets the next instant, and no round is due in between.
 */
#include "widget/host/timeline-scheduler.h"

bool roundDue(const RefreshSchedule& schedule, Instant now) {
    if (schedule.fetching) return false;
    return schedule.reloadPending || (schedule.reloadAfter && *schedule.reloadAfter <= now);
}

bool takeDueRound(RefreshSchedule& schedule, Instant now, bool shown) {
    if (!shown || !roundDue(schedule, now)) return false;
    schedule.reloadPending = false;
    schedule.reloadAfter.reset();
    schedule.fetching = true;
    ++schedule.rounds;
    return true;
}

std::optional<Instant> nextReloadInstant(const RefreshSchedule& schedule) {
    if (schedule.fetching) return std::nullopt;
    return schedule.reloadAfter;
}

void finishRound(RefreshSchedule& schedule, Instant reloadAfter) {
    // A reloadPending set during the fetch is left standing, so the next round is then due at
    // once, whatever reloadAfter says.
    schedule.fetching = false;
    schedule.reloadAfter = reloadAfter;
}

void requestReload(RefreshSchedule& schedule) { schedule.reloadPending = true; }
