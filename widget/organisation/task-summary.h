#pragma once
// The counts shown in the headers: all tasks, overdue ones, ones due today.

#include <span>

#include "widget/time/calendar.h"
#include "widget/time/instant.h"
#include "widget/records/widget-task.h"

struct TaskSummary {
    int total = 0;    // with or without a due date
    int overdue = 0;  // in bucket overdue
    int today = 0;    // in bucket today

    friend bool operator==(const TaskSummary&, const TaskSummary&) = default;
};

[[nodiscard]] TaskSummary taskSummary(std::span<const WidgetTask> tasks, Instant now, const Calendar& calendar);
