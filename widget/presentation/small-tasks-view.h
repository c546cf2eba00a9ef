#pragma once
// The small widget: one big number, its caption, an overdue warning, and the running timer or the
// first task's title.

#include <optional>
#include <vector>

#include "widget/time/instant.h"
#include "widget/records/widget-task.h"
#include "widget/records/widget-timer.h"
#include "widget/presentation/toolkit/view-toolkit.h"

struct SmallTasksView {
    std::vector<WidgetTask> tasks;
    Instant now;
    std::optional<WidgetTimer> timer;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};
