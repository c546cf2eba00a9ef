#pragma once
// Transitional: the names the host used before the view toolkit moved to toolkit/. The host
// switches to entry-html.h (EntryHtmlOptions, widgetDocumentOptions) and ui::renderDocument; then
// this header goes.

#include <string>
#include <string_view>

#include "widget/presentation/entry-html.h"
#include "widget/presentation/my-tasks-widget.h"
#include "widget/presentation/toolkit/html-renderer.h"

namespace ui {

using HtmlOptions = ::EntryHtmlOptions;

struct PageOptions {
    std::string title{MyTasksWidget::displayName};
    std::string cspNonce;
    bool contentSecurityPolicy = true;
    std::string extraScript;
};

// renderDocument with the widget's language.
[[nodiscard]] std::string renderPage(std::string_view body, const PageOptions& options);

}  // namespace ui
