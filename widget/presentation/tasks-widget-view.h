#pragma once
// The root of the widget's view tree: picks the layout for the entry's content and the family.

#include <vector>

#include "widget/records/tasks-entry.h"
#include "widget/presentation/completion-failure.h"
#include "widget/presentation/toolkit/view-toolkit.h"
#include "widget/presentation/toolkit/widget-family.h"

struct TasksWidgetView {
    TasksEntry entry;
    WidgetFamily family = WidgetFamily::small;
    std::vector<FailedToggle> failures = {};  // clicks whose completion failed, drawn in their rows
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

// What the host draws for an entry: the widget view in the environment's family, on the standard
// widget background.
struct TasksWidgetEntryView {
    TasksEntry entry;
    std::vector<FailedToggle> failures = {};
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};
