#pragma once
// The host's own pages around the drawn widgets: the gallery of the four families and the page of
// one placed widget, which replaces its widget in place when a new drawing streams in and posts
// toggle clicks back with the host's secret.

#include <string>
#include <vector>

#include "widget/host/page-server.h"
#include "widget/presentation/widget-family.h"

struct GalleryPreview {
    WidgetFamily family;
    std::string fragmentHtml;
};

[[nodiscard]] std::string galleryPageHtml(const std::vector<GalleryPreview>& previews, const PageContext& context);
[[nodiscard]] std::string widgetPageHtml(WidgetFamily family, const WidgetFrame& frame, const PageContext& context);
