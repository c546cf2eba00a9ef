#pragma once
// The one widget the extension declares, and the bundle that holds it. The host lists it under
// its display name in the four families, drives it with the timeline provider, and draws every
// entry through TasksWidgetEntryView in the family being shown.

#include <array>
#include <string_view>

#include "widget/records/tasks-entry.h"
#include "widget/refresh/tasks-provider.h"
#include "widget/presentation/tasks-widget-view.h"
#include "widget/presentation/toolkit/view-toolkit.h"
#include "widget/presentation/toolkit/widget-family.h"

struct MyTasksWidget {
    // A static configuration: nothing for the user to edit.
    using Provider = TasksProvider;
    static constexpr std::string_view kind = "ru.quelt.my-tasks";
    static constexpr std::string_view displayName = "Мои задачи";
    static constexpr std::string_view description =
        "Задачи, назначенные на вас, и идущий таймер: отметить выполненной, перенести срок, открыть в Quelt и "
        "быстро добавить новую.";
    // Its links open the application, and only those; its pages are in Russian.
    static constexpr std::string_view linkScheme = "quelt:";
    static constexpr std::string_view pageLanguage = "ru";
    static constexpr std::array<WidgetFamily, 4> supportedFamilies{WidgetFamily::small, WidgetFamily::medium,
                                                                   WidgetFamily::large, WidgetFamily::extraLarge};

    // The entry view for one entry; the environment carries the family, `failures` the clicks whose
    // completion the host saw fail.
    [[nodiscard]] static ui::Element entryView(const TasksEntry& entry, const ui::Environment& environment,
                                               std::vector<FailedToggle> failures = {}) {
        return TasksWidgetEntryView{entry, std::move(failures)}.body(environment);
    }
};

// The extension's bundle: exactly one widget.
struct QueltWidgets {
    using Widget = MyTasksWidget;
    static constexpr std::size_t widgetCount = 1;
};
