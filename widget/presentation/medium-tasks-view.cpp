/*
 * Stacks a task summary header, an optional timer strip, and then either the all-done view or a
 * short list of rows. Tasks are drawn in the order they arrive, with no sorting here. The header
 * and the rows read the same `now`, so a due date is judged against one instant in both.
 */
#include "widget/presentation/medium-tasks-view.h"

#include <algorithm>

#include "widget/organisation/task-summary.h"
#include "widget/presentation/header-views.h"
#include "widget/presentation/state-views.h"
#include "widget/presentation/task-row.h"
#include "widget/presentation/timer-strip.h"

using namespace ui;

namespace {

constexpr double rowSpacing = 2;

Element rows(const MediumTasksView& view, const Environment& environment) {
    // The timer strip costs one row: five tasks give three rows without a timer and two with it.
    // The minimum keeps the index inside a shorter list.
    std::size_t shown = std::min<std::size_t>(view.tasks.size(), view.timer ? 2 : 3);
    std::vector<std::string> ids;
    std::vector<Element> items;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& task = view.tasks[i];
        std::vector<Element> item;
        // The divider belongs to the row below it, so the first row has none. Its inset of 34 is
        // the toggle's 28 plus the row's spacing of 6, which lines it up with the titles.
        item.push_back(optionalContent(i > 0 ? std::optional{divider().padding(edges::leading, 34)} : std::nullopt));
        item.push_back(TaskRow{task, view.now, false, completionFailure(view.failures, task.id)}.body(environment));
        ids.push_back(task.id);
        items.push_back(vstack(HorizontalAlignment::leading, rowSpacing, std::move(item)).accessibilityListItem());
    }
    // One list of the rows, spaced as the stack around it spaces them.
    std::vector<Element> list;
    // `ids` and `items` are filled in the same pass, so position i in both means the same task.
    list.push_back(forEach(std::move(ids), std::move(items)));
    std::vector<Element> parts;
    parts.push_back(vstack(HorizontalAlignment::leading, rowSpacing, std::move(list)).accessibilityList());
    parts.push_back(spacer(0));
    return group(std::move(parts));
}

}  // namespace

Element MediumTasksView::body(const Environment& environment) const {
    std::vector<Element> parts;
    parts.push_back(ListHeader{taskSummary(tasks, now, environment.calendar)}.body(environment));
    parts.push_back(optionalContent(
        timer ? std::optional{TimerStrip{*timer}.body(environment).padding(edges::vertical, 2)} : std::nullopt));
    parts.push_back(tasks.empty() ? conditional(true, AllDoneView{}.body(environment))
                                  : conditional(false, rows(*this, environment)));
    return vstack(HorizontalAlignment::leading, rowSpacing, std::move(parts));
}
