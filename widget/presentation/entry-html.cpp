#include "widget/presentation/entry-html.h"

#include "widget/presentation/tasks-widget-view.h"

ui::HtmlFragment renderEntryFragment(const TasksEntry& entry, const ui::Environment& environment,
                                     const ui::HtmlOptions& options) {
    return ui::renderWidgetFragment(TasksWidgetEntryView{entry}.body(environment), environment.family, options);
}

std::string renderEntryPage(const TasksEntry& entry, const ui::Environment& environment, Instant now) {
    ui::HtmlOptions options;
    options.cspNonce = ui::randomNonce();
    options.now = now;
    ui::PageOptions page;
    page.cspNonce = options.cspNonce;
    return ui::renderPage(renderEntryFragment(entry, environment, options).html, page);
}
