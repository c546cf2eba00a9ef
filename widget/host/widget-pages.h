#pragma once
// The host's own pages around the drawn widgets: the gallery of the four families and the page of
// one placed widget, which replaces its widget in place when a new drawing streams in and posts
// toggle clicks back with the host's secret. A page that loses its stream says that what it shows
// may be old, and comes back by itself.

#include <string>
#include <string_view>
#include <vector>

#include "widget/host/page-server.h"
#include "widget/presentation/toolkit/widget-family.h"

// Drawings carry this in place of a nonce on their <style>: each page puts its own there (the
// server for the drawings in the page, the page's script for those streamed in later).
inline constexpr std::string_view fragmentNonceSlot = "qh-page-nonce";

struct GalleryPreview {
    WidgetFamily family;
    std::string fragmentHtml;
};

[[nodiscard]] std::string galleryPageHtml(const std::vector<GalleryPreview>& previews, const PageContext& context);
[[nodiscard]] std::string widgetPageHtml(WidgetFamily family, const WidgetFrame& frame, const PageContext& context);

// The page for a person who followed a link to the host from another site: where the widget
// (`target`, a path of the host at `url`) lives, and a link to it. It shows nothing of the user's.
[[nodiscard]] std::string linkedPageHtml(std::string_view url, std::string_view target, const PageContext& context);
