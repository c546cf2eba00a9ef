#pragma once
// The large and extra-large widget: the task list grouped by due date in one or two columns, as
// many rows as the height takes, and a footer that says how many were left out and, for a list
// from the cache, when it was fetched.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "widget/time/instant.h"
#include "widget/records/widget-task.h"
#include "widget/records/widget-timer.h"
#include "widget/organisation/due-bucket.h"
#include "widget/presentation/completion-failure.h"
#include "widget/presentation/toolkit/view-toolkit.h"

// One line of a column: a group's header, or a task with whether it ends its group.
struct ListHeaderRow {
    DueBucket bucket = DueBucket::none;
    friend bool operator==(const ListHeaderRow&, const ListHeaderRow&) = default;
};
struct ListTaskRow {
    WidgetTask task;
    bool isLastInGroup = false;
    friend bool operator==(const ListTaskRow&, const ListTaskRow&) = default;
};
using ListRow = std::variant<ListHeaderRow, ListTaskRow>;

// The key of a row in its column: the task's id, or "h-" and the bucket's name.
[[nodiscard]] std::string listRowIdentity(const ListRow& row);
// The key of a run of task rows in its column, drawn as one list: "l-" and its first task's id.
[[nodiscard]] std::string listOfTasksIdentity(std::string_view firstTaskId);

inline constexpr double listHeaderRowHeight = 18;  // GroupHeader
inline constexpr double listTaskRowHeight = 36;    // TaskRow with its board line
inline constexpr double listFooterHeight = 16;

struct ColumnLayout {
    std::vector<std::vector<ListRow>> columns;
    int hidden = 0;  // tasks not placed
    friend bool operator==(const ColumnLayout&, const ColumnLayout&) = default;
};

// Fills up to `columns` columns of `height` from top to bottom with the groups' headers and rows,
// one pass, fixed row heights; a header moves on unless a task row fits below it.
[[nodiscard]] ColumnLayout layoutColumns(const std::vector<TaskGroup>& groups, double height, int columns);

struct ListTasksView {
    std::vector<WidgetTask> tasks;
    Instant now;
    std::optional<Instant> stale;
    int columns = 1;
    std::optional<WidgetTimer> timer;
    std::vector<FailedToggle> failures = {};

    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
    [[nodiscard]] ui::Element column(const std::vector<ListRow>& rows, const ui::Environment& environment) const;
    [[nodiscard]] ui::Element footer(int hidden, const ui::Environment& environment) const;
    // The size the size reader is offered in the environment's family: the content size less the
    // header, the timer strip and the stack's spacing.
    [[nodiscard]] ui::Size offeredSize(const ui::Environment& environment) const;
};
