/*
 * Builds the grouped task list as an element tree whose row count is settled by arithmetic
 * beforehand. body makes the header and the timer strip, readerSize takes their heights off the
 * family's content size, layoutColumns spreads the groups over the height left above the footer,
 * and column and footer turn the result into elements. The row height constants must therefore
 * match what GroupHeader and TaskRow take up, and the stacks inside a column must have no spacing.
 * offeredSize repeats the first steps of body and has to stay in step with it.
 */
#include "widget/presentation/list-tasks-view.h"

#include "widget/organisation/quelt-link.h"
#include "widget/organisation/task-count-noun.h"
#include "widget/organisation/task-summary.h"
#include "widget/presentation/header-views.h"
#include "widget/presentation/toolkit/layout-metrics.h"
#include "widget/presentation/quelt-link-view.h"
#include "widget/presentation/state-views.h"
#include "widget/presentation/task-row.h"
#include "widget/presentation/time-of-day.h"
#include "widget/presentation/timer-strip.h"

using namespace ui;

namespace {

// The gap between header, strip and list. It both builds the outer stack and is subtracted in
// readerSize, so the two have to agree.
constexpr double listSpacing = 4;

}  // namespace

// The prefix keeps this key apart from the "h-" keys that stand beside it in the same forEach.
std::string listOfTasksIdentity(std::string_view firstTaskId) { return "l-" + std::string{firstTaskId}; }

std::string listRowIdentity(const ListRow& row) {
    if (auto* header = std::get_if<ListHeaderRow>(&row)) return "h-" + std::string{dueBucketName(header->bucket)};
    return std::get<ListTaskRow>(row).task.id;
}

ColumnLayout layoutColumns(const std::vector<TaskGroup>& groups, double height, int columns) {
    ColumnLayout result;
    // The result has at least one column, even with no groups or when nothing fits.
    result.columns.emplace_back();
    if (groups.empty()) return result;
    int total = 0;
    for (const auto& group : groups) total += int(group.tasks.size());
    double used = 0;
    // Counts only the groups finished so far; the rows already placed from the current group are
    // added through j.
    int placed = 0;
    for (const auto& group : groups) {
        // A header needs room for itself and one row, 18 + 36 = 54. At 162 used of 200 that would
        // reach 216, so the header opens the next column, or ends the layout if there is none
        // left.
        if (used + listHeaderRowHeight + listTaskRowHeight > height) {
            if (int(result.columns.size()) >= columns) {
                result.hidden = total - placed;
                return result;
            }
            result.columns.emplace_back();
            used = 0;
        }
        result.columns.back().emplace_back(std::in_place_type<ListHeaderRow>, group.bucket);
        used += listHeaderRowHeight;
        int count = int(group.tasks.size());
        for (int j = 0; j < count; ++j) {
            // Rows flow on into the next column without a second header. The comparison is strict,
            // so a row that ends exactly at the height is still placed.
            if (used + listTaskRowHeight > height) {
                if (int(result.columns.size()) >= columns) {
                    // With a group of 4 finished and 1 row placed from a following group of 3, 7 -
                    // (4 + 1) leaves 2 hidden.
                    result.hidden = total - (placed + j);
                    return result;
                }
                result.columns.emplace_back();
                used = 0;
            }
            result.columns.back().emplace_back(std::in_place_type<ListTaskRow>, group.tasks[std::size_t(j)],
                                               j + 1 == count);
            used += listTaskRowHeight;
        }
        placed += count;
    }
    result.hidden = total - placed;
    return result;
}

namespace {

// The content size less what stands above the size reader: the header, the strip if any, and the
// stack's spacing after each.
Size readerSize(const Environment& environment, const Element& header, const std::optional<Element>& strip) {
    auto content = familyContentSize(environment.family);
    // For the large family this is 350 - 32 - 4 = 314. A strip then takes off its own height and
    // one more gap.
    double height = content.height - fixedHeight(header).value_or(0) - listSpacing;
    if (strip) height -= fixedHeight(*strip).value_or(timerStripHeight) + listSpacing;
    return Size{content.width, height};
}

}  // namespace

Size ListTasksView::offeredSize(const Environment& environment) const {
    auto header = ListHeader{taskSummary(tasks, now, environment.calendar)}.body(environment);
    std::optional<Element> strip;
    if (timer) strip = TimerStrip{*timer}.body(environment);
    return readerSize(environment, header, strip);
}

// A column: each group's header, then its tasks as one list (a group that goes on from the column
// before begins with its list). Assistive technology reads "Сегодня", heading, "list, 2 items".
Element ListTasksView::column(const std::vector<ListRow>& rows, const Environment& environment) const {
    std::vector<std::string> ids;
    std::vector<Element> items;
    // The loop has no step of its own: each branch moves i on, by one for a header or by a whole
    // run of task rows.
    for (std::size_t i = 0; i < rows.size();) {
        if (auto* header = std::get_if<ListHeaderRow>(&rows[i])) {
            ids.push_back(listRowIdentity(rows[i]));
            items.push_back(GroupHeader{header->bucket}.body(environment));
            ++i;
            continue;
        }
        std::vector<std::string> taskIds;
        std::vector<Element> taskItems;
        for (; i < rows.size() && std::holds_alternative<ListTaskRow>(rows[i]); ++i) {
            const auto& taskRow = std::get<ListTaskRow>(rows[i]);
            std::vector<Element> item;
            item.push_back(
                TaskRow{taskRow.task, now, true, completionFailure(failures, taskRow.task.id)}.body(environment));
            // The last row of a group has no line below it, but a row cut off by the end of the
            // column keeps its line, since its group goes on. layoutColumns counts no height for
            // the divider.
            item.push_back(optionalContent(
                taskRow.isLastInGroup ? std::nullopt : std::optional{divider().padding(edges::leading, 34)}));
            taskIds.push_back(listRowIdentity(rows[i]));
            taskItems.push_back(vstack(HorizontalAlignment::leading, 0, std::move(item)).accessibilityListItem());
        }
        // rows[i] was not a header, so at least one row was read and front() exists. The key has
        // to be taken before taskIds is moved away below.
        ids.push_back(listOfTasksIdentity(taskIds.front()));
        std::vector<Element> list;
        list.push_back(forEach(std::move(taskIds), std::move(taskItems)));
        items.push_back(vstack(HorizontalAlignment::leading, 0, std::move(list)).accessibilityList());
    }
    std::vector<Element> content;
    content.push_back(forEach(std::move(ids), std::move(items)));
    // Spacing 0, because layoutColumns adds up row heights without gaps. The unbounded width lets
    // the columns share the row.
    return vstack(HorizontalAlignment::leading, 0, std::move(content))
        .frame(maxFrame(infinity, std::nullopt, align::topLeading));
}

Element ListTasksView::footer(int hidden, const Environment& environment) const {
    std::vector<Element> parts;
    parts.push_back(optionalContent(
        hidden >= 1 ? std::optional{QueltLinkView{QueltLink::myTasks(),
                                                  interpolatedText("Ещё " + std::to_string(hidden) + " " +
                                                                   std::string{taskCountNoun(hidden)} + " →")}
                                        .body(environment)}
                    : std::nullopt));
    // Keeps the fetch time at the trailing edge, also when there is no link before it.
    parts.push_back(spacer(0));
    parts.push_back(optionalContent(
        stale ? std::optional{label("Обновлено " + shortTimeOfDay(*stale, environment.calendar, environment.locale),
                                    "wifi.slash")}
              : std::nullopt));
    // The fixed height holds even for an empty footer, because body has already taken
    // listFooterHeight off the columns.
    return hstack(VerticalAlignment::center, std::nullopt, std::move(parts))
        .font(Font::system(11, FontWeight::medium))
        .foregroundStyle(HierarchyLevel::secondary)
        .frame(FixedFrame{std::nullopt, listFooterHeight, align::center});
}

Element ListTasksView::body(const Environment& environment) const {
    auto header = ListHeader{taskSummary(tasks, now, environment.calendar)}.body(environment);
    std::optional<Element> strip;
    if (timer) strip = TimerStrip{*timer}.body(environment);
    // Has to come before the moves below, which leave header and strip no longer usable for
    // measuring.
    auto offered = readerSize(environment, header, strip);

    std::vector<Element> parts;
    parts.push_back(std::move(header));
    parts.push_back(optionalContent(std::move(strip)));
    // With no tasks the tree ends here, with neither size reader nor footer. The flag given to
    // conditional, true here and false below, tells the two branches apart.
    if (tasks.empty()) {
        parts.push_back(conditional(true, AllDoneView{}.body(environment)));
        return vstack(HorizontalAlignment::leading, listSpacing, std::move(parts));
    }
    auto layout =
        layoutColumns(groupTasks(tasks, now, environment.calendar), offered.height - listFooterHeight, columns);

    std::vector<std::string> columnIds;
    std::vector<Element> columnViews;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        columnIds.push_back(std::to_string(i));
        columnViews.push_back(column(layout.columns[i], environment));
    }
    std::vector<Element> row;
    row.push_back(forEach(std::move(columnIds), std::move(columnViews)));
    // When the tasks fill fewer columns than asked for, a clear view takes the free width, so that
    // the filled column does not stretch across the widget.
    row.push_back(optionalContent(int(layout.columns.size()) < columns
                                      ? std::optional{colorView(colors::clear).frame(maxFrame(infinity, std::nullopt))}
                                      : std::nullopt));
    std::vector<Element> content;
    content.push_back(hstack(VerticalAlignment::top, 16, std::move(row)));
    // Takes up the height the columns leave over and so holds the footer at the bottom.
    content.push_back(spacer(0));
    content.push_back(footer(layout.hidden, environment));
    parts.push_back(
        conditional(false, sizeReader(offered, vstack(HorizontalAlignment::leading, 0, std::move(content)))));
    return vstack(HorizontalAlignment::leading, listSpacing, std::move(parts));
}
