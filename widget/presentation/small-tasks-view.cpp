/*
 * Lays out a title row with an add button above one of two blocks: counts when there are tasks, a
 * completion message when there are none. A single summary, taken for one instant and calendar,
 * supplies the number, caption, colour and overdue label, so they agree with each other. The timer
 * is looked at only in the counts block and is therefore not drawn for an empty list.
 */
#include "widget/presentation/small-tasks-view.h"

#include <string>

#include "widget/organisation/task-count-noun.h"
#include "widget/organisation/task-summary.h"
#include "widget/presentation/header-views.h"
#include "widget/presentation/presentation-colors.h"
#include "widget/presentation/timer-strip.h"

using namespace ui;

namespace {

// Needs at least one task, since without a timer it reads the first one's title. The body picks
// this block only for a list that is not empty.
Element countsBlock(const SmallTasksView& view, const TaskSummary& summary, const Environment& environment) {
    // With three tasks, one overdue and one due today, the number is 2; with none urgent it is the
    // total, 3. The caption tests the same condition so that it names what the number counts.
    int urgent = summary.overdue + summary.today;
    std::vector<Element> parts;
    parts.push_back(interpolatedText(std::to_string(urgent >= 1 ? urgent : summary.total))
                        .font(Font::system(34, FontWeight::bold, FontDesign::rounded))
                        .foregroundStyle(summary.overdue >= 1 ? colors::red : colors::primary)
                        .numericContentTransition(false));
    parts.push_back(text(urgent >= 1 ? std::string{"на сегодня"} : std::string{taskCountNoun(summary.total)})
                        .font(Font::system(11, FontWeight::medium))
                        .foregroundStyle(HierarchyLevel::secondary));
    // This label counts overdue tasks alone: one overdue and one for today show a 2 above with "1
    // просрочено" here.
    parts.push_back(optionalContent(
        summary.overdue >= 1
            ? std::optional{label(std::to_string(summary.overdue) + " просрочено", "exclamationmark.circle.fill")
                                .font(Font::system(11, FontWeight::semibold))
                                .foregroundStyle(colors::red)
                                .padding(edges::top, 2)}
            : std::nullopt));
    parts.push_back(spacer(4));
    // The strip and the title share one slot, and the running timer wins it.
    if (view.timer)
        parts.push_back(conditional(true, TimerStrip{*view.timer}.body(environment)));
    else
        parts.push_back(
            conditional(false, text(view.tasks.front().title).font(Font::system(12, FontWeight::medium)).lineLimit(2)));
    return group(std::move(parts));
}

// Returns a group, not a stack of its own, so the pieces join the outer stack. That stack has no
// spacing, and the gap under the symbol comes from the padding.
Element allDoneBlock() {
    std::vector<Element> parts;
    parts.push_back(image("checkmark.circle.fill").font(Font::system(28)).foregroundStyle(brandAccent()));
    parts.push_back(text("Всё сделано").font(Font::system(13, FontWeight::semibold)).padding(edges::top, 4));
    parts.push_back(text("Задач на вас нет").font(Font::system(11)).foregroundStyle(HierarchyLevel::secondary));
    parts.push_back(spacer(0));
    return group(std::move(parts));
}

}  // namespace

Element SmallTasksView::body(const Environment& environment) const {
    auto summary = taskSummary(tasks, now, environment.calendar);
    std::vector<Element> titleRow;
    titleRow.push_back(WidgetTitle{13}.body(environment));
    titleRow.push_back(spacer(4));
    titleRow.push_back(AddTaskButton{24}.body(environment));

    std::vector<Element> parts;
    parts.push_back(hstack(VerticalAlignment::center, std::nullopt, std::move(titleRow)));
    parts.push_back(spacer(4));
    // Here true stands for the list with tasks, the reverse of the medium widget's flag.
    parts.push_back(tasks.empty() ? conditional(false, allDoneBlock())
                                  : conditional(true, countsBlock(*this, summary, environment)));
    return vstack(HorizontalAlignment::leading, 0, std::move(parts))
        .frame(maxFrame(infinity, infinity, align::topLeading));
}
