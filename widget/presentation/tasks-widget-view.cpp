/*
 * Turns a timeline entry into the root element: the content decides first, the family second. The
 * entry view takes the family from the environment and hands it to the inner view, which writes it
 * into its own copy of the environment before drawing the child. The child then goes into a group
 * that carries the task list URL, and the entry view adds the background outside that.
 */
#include "widget/presentation/tasks-widget-view.h"

#include "widget/organisation/quelt-link.h"
#include "widget/presentation/list-tasks-view.h"
#include "widget/presentation/medium-tasks-view.h"
#include "widget/presentation/small-tasks-view.h"
#include "widget/presentation/state-views.h"

using namespace ui;

namespace {

Element chooseChild(const TasksEntry& entry, WidgetFamily family, const std::vector<FailedToggle>& failures,
                    const Environment& environment) {
    if (std::holds_alternative<SignedOutContent>(entry.content))
        return StateView{"person.crop.circle.badge.exclamationmark", "Войдите в Quelt",
                         "Виджет покажет задачи, назначенные на вас"}
            .body(environment);
    if (std::holds_alternative<UnavailableContent>(entry.content))
        return StateView{"wifi.slash", "Нет связи с Quelt", "Попробуем снова через пару минут"}.body(environment);
    // Throws std::bad_variant_access for any other alternative, so a new kind of content needs its
    // own branch above.
    const auto& content = std::get<TasksContent>(entry.content);
    switch (family) {
    case WidgetFamily::small:
        // The small layout is given neither the failures nor the stale time.
        return SmallTasksView{content.tasks, entry.date, entry.timer}.body(environment);
    case WidgetFamily::medium:
        return MediumTasksView{content.tasks, entry.date, entry.timer, failures}.body(environment);
    case WidgetFamily::extraLarge:
        return ListTasksView{content.tasks, entry.date, content.stale, 2, entry.timer, failures}.body(environment);
    case WidgetFamily::large:
        // Large shares the single-column return below, which also ends the function for a value
        // outside the enum.
        break;
    }
    return ListTasksView{content.tasks, entry.date, content.stale, 1, entry.timer, failures}.body(environment);
}

}  // namespace

Element TasksWidgetView::body(const Environment& environment) const {
    Environment inFamily = environment;
    // The view's own family field wins over the caller's, so children never see two different
    // families.
    inFamily.family = family;
    std::vector<Element> children;
    children.push_back(chooseChild(entry, family, failures, inFamily));
    return group(std::move(children)).widgetUrl(QueltLink::myTasks());
}

Element TasksWidgetEntryView::body(const Environment& environment) const {
    return TasksWidgetView{entry, environment.family, failures}.body(environment).containerBackground();
}
