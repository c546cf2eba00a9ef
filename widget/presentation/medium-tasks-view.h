#pragma once
// The medium widget: the list header, the running timer, and the first two or three tasks.

#include <optional>
#include <vector>

#include "widget/time/instant.h"
#include "widget/records/widget-task.h"
#include "widget/records/widget-timer.h"
#include "widget/presentation/completion-failure.h"
#include "widget/presentation/toolkit/view-toolkit.h"

struct MediumTasksView {
    std::vector<WidgetTask> tasks;
    Instant now;
    std::optional<WidgetTimer> timer;
    std::vector<FailedToggle> failures = {};
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};
