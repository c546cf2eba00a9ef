#pragma once
// One timeline entry: what the widget shows from `date` on.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "widget/time/instant.h"
#include "widget/records/widget-task.h"
#include "widget/records/widget-timer.h"

struct TasksContent {
    std::vector<WidgetTask> tasks;  // display order
    std::optional<Instant> stale;   // the cache's fetchedAt when served from the cache

    friend bool operator==(const TasksContent&, const TasksContent&) = default;
};
struct SignedOutContent {
    friend bool operator==(const SignedOutContent&, const SignedOutContent&) = default;
};
struct UnavailableContent {
    friend bool operator==(const UnavailableContent&, const UnavailableContent&) = default;
};

using WidgetContent = std::variant<TasksContent, SignedOutContent, UnavailableContent>;

struct TasksEntry {
    Instant date;
    WidgetContent content;
    std::optional<WidgetTimer> timer;  // only in entries fresh from the backend
    // Why the entry is not fresh from the backend (signed out, unavailable, served from the cache),
    // in the words of what failed; for a fresh entry, why its tasks could not be cached, if they
    // could not. In memory only: never written to entry JSON or the cache, so an entry read back
    // has none.
    std::optional<std::string> cause{};

    friend bool operator==(const TasksEntry&, const TasksEntry&) = default;
};
