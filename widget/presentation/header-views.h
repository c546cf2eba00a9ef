#pragma once
// The small blocks the layouts share: the widget title, the one-line summary, the header of the
// list layouts, the header of one due-date group, and the round new-task button.

#include <string_view>

#include "widget/organisation/due-bucket.h"
#include "widget/organisation/task-summary.h"
#include "widget/presentation/toolkit/view-toolkit.h"

struct WidgetTitle {
    double size = 15;  // font size
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

struct SummaryLine {
    TaskSummary summary;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

struct ListHeader {
    TaskSummary summary;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

struct GroupHeader {
    DueBucket bucket = DueBucket::none;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

// "Просрочено", "Сегодня", "До конца недели", "Позже", "Без срока".
[[nodiscard]] std::string_view groupTitle(DueBucket bucket);

struct AddTaskButton {
    double size = 26;  // diameter
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};
