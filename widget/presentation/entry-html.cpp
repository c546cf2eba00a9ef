#include "widget/presentation/entry-html.h"

#include "widget/presentation/my-tasks-widget.h"
#include "widget/presentation/widget-intent.h"

ui::WidgetIdentity widgetIdentity() {
    return ui::WidgetIdentity{std::string{MyTasksWidget::kind}, std::string{MyTasksWidget::displayName},
                              std::string{MyTasksWidget::linkScheme}};
}

ui::DocumentOptions widgetDocumentOptions() {
    ui::DocumentOptions options;
    options.title = MyTasksWidget::displayName;
    options.language = MyTasksWidget::pageLanguage;
    return options;
}

EntryFragment renderEntryFragment(const TasksEntry& entry, const ui::Environment& environment,
                                  const EntryHtmlOptions& options) {
    std::vector<ui::Intent> togglesOn;
    for (const auto& intent : options.togglesOn) togglesOn.push_back(toolkitIntent(intent));
    auto drawn = ui::renderWidgetFragment(MyTasksWidget::entryView(entry, environment), widgetIdentity(),
                                          environment.family, options, togglesOn);
    EntryFragment fragment{std::move(drawn.html), {}};
    // The entry view draws only complete-task toggles. Anything else would keep its place with an
    // intent left unset, which fails before it sends anything.
    for (auto& toggle : drawn.toggles)
        fragment.toggles.push_back(
            EntryToggle{toggle.index, completeTaskIntent(toggle.intent).value_or(CompleteTaskIntent{})});
    return fragment;
}

std::string renderEntryPage(const TasksEntry& entry, const ui::Environment& environment, Instant now) {
    EntryHtmlOptions options;
    options.cspNonce = ui::randomNonce();
    options.now = now;
    auto page = widgetDocumentOptions();
    page.cspNonce = options.cspNonce;
    return ui::renderDocument(renderEntryFragment(entry, environment, options).html, page);
}
