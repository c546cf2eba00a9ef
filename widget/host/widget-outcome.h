#pragma once
// What the host says on its standard error, one line each: what the newest timeline came to, said
// when it changes, not on every reload, so that an outage or a broken session file shows once,
// with its cause, and its end shows too; and every failed action, with its cause.

#include <optional>
#include <string>
#include <string_view>

#include "widget/actions/complete-task-intent.h"
#include "widget/records/quelt-error.h"
#include "widget/records/tasks-entry.h"

// "up to date", or what the widget shows instead and why: "signed out (…)", "unavailable (…)",
// "showing the cached list (…)".
[[nodiscard]] std::string entryOutcome(const TasksEntry& entry);

// What every widget is taken to show before its first timeline: nothing is said while all is well.
inline constexpr std::string_view upToDateOutcome = "up to date";

// The line to write when the outcome of the widget named `widget` moved from `previous` to `next`;
// absent when nothing changed.
[[nodiscard]] std::optional<std::string> outcomeChangeLine(std::string_view widget, std::string_view previous,
                                                           std::string_view next);

// "quelt-widgets: task "<id>" not marked done: unavailable (<cause>)" (or "signed out (…)"). The
// id is written as a JSON string, so that no id the backend sends can break the line.
[[nodiscard]] std::string failedActionLine(const CompleteTaskIntent& intent, const QueltFailure& failure);
