#pragma once
// Test helpers: calendars for named zones, instants from local wall-clock times, task records.

#include <optional>
#include <string>
#include <vector>

#include "widget/time/calendar.h"
#include "widget/time/instant.h"
#include "widget/records/widget-task.h"

[[nodiscard]] Calendar zoneCalendar(const char* name);

// The instant of a local wall-clock time in the calendar's zone (a skipped time: the end of the gap).
[[nodiscard]] Instant localTime(const Calendar& calendar, int year, int month, int day, int hour = 0, int minute = 0,
                                int second = 0);

[[nodiscard]] WidgetTask taskDue(std::string id, std::optional<Instant> dueAt);

// The provider's six sample tasks, built at t: due t - 2 days, t, t, t + 2 days, t + 9 days, none.
[[nodiscard]] std::vector<WidgetTask> sampleTasksAt(Instant t);
