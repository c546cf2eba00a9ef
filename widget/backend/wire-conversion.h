#pragma once
// From the backend's records to the widget's own: tasks per workspace, their merge by due date,
// and the running timer moved onto the local clock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget/time/instant.h"
#include "widget/records/widget-task.h"
#include "widget/records/widget-timer.h"
#include "widget/backend/wire-records.h"

// The items in order, each marked with the workspace it was fetched from. A due date that does
// not parse leaves the task undated.
[[nodiscard]] std::vector<WidgetTask> tasksFromDto(MyTasksDto&& dto, std::string_view workspaceId);

// Dated tasks by ascending due instant, then the undated ones; ties keep the input order
// (workspace order first, then the backend's order).
[[nodiscard]] std::vector<WidgetTask> mergeByDue(std::vector<std::vector<WidgetTask>> lists);

// One automatic pause of the running timer, parsed.
struct TimerSpan {
    Instant startedAt;
    std::optional<Instant> endedAt;  // absent while the pause is open
    std::string status;
};

inline constexpr std::string_view acceptedPauseStatus = "ACCEPTED";

// The timer for display, with `localNow` read once by the caller; absent when no timer runs, it
// names no card, or its start or the server's "now" does not parse.
[[nodiscard]] std::optional<WidgetTimer> timerFromDto(const MyTimerDto& dto, Instant localNow);
