#pragma once
// One task as a row: the completion control, the title (and in the large list its board), and
// the due chip.

#include <optional>

#include "widget/time/instant.h"
#include "widget/records/quelt-error.h"
#include "widget/records/widget-task.h"
#include "widget/presentation/toolkit/view-toolkit.h"

struct TaskRow {
    WidgetTask task;
    Instant now;
    bool showsProject = false;
    // A click on its circle whose completion failed: the row says so under its title, in place of
    // the board, and that is announced.
    std::optional<QueltError> failure = std::nullopt;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

// Row heights the list layout counts with.
inline constexpr double taskRowHeightWithProject = 36;
inline constexpr double taskRowHeight = 32;

struct DueChip {
    WidgetTask task;
    Instant now;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

// Under the title of a task whose completion failed: what happened and what to do, announced.
struct FailedCompletionNote {
    WidgetTask task;
    QueltError error = QueltError::unavailable;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

struct ProjectLabel {
    WidgetTask task;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

// An intent toggle for a task with a done column, else a faint circle that does nothing.
struct CompleteToggle {
    WidgetTask task;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

// The toggle's look for its state.
struct CompleteToggleStyle {
    [[nodiscard]] ui::Element body(bool isOn) const;
};
