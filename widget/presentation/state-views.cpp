/*
 * Builds two messages shown in place of tasks, each stretched over the space it is given. The
 * state view takes its symbol and wording from its fields and starts with the widget title,
 * aligned to the leading edge. The all-done view has fixed wording, is centred and draws no title
 * of its own, since the medium widget puts a header above it.
 */
#include "widget/presentation/state-views.h"

#include "widget/presentation/header-views.h"
#include "widget/presentation/presentation-colors.h"

using namespace ui;

Element StateView::body(const Environment& environment) const {
    std::vector<Element> parts;
    parts.push_back(WidgetTitle{15}.body(environment));
    parts.push_back(spacer(8));
    parts.push_back(image(systemImage).font(Font::system(22)).foregroundStyle(HierarchyLevel::secondary));
    // The `ui::` prefix is needed because the member `text` hides the toolkit function of the same
    // name.
    parts.push_back(ui::text(title).font(Font::system(13, FontWeight::semibold)).padding(edges::top, 6));
    parts.push_back(ui::text(text).font(Font::system(11)).foregroundStyle(HierarchyLevel::secondary).lineLimit(2));
    parts.push_back(spacer(0));
    return vstack(HorizontalAlignment::leading, 0, std::move(parts))
        .frame(maxFrame(infinity, infinity, align::leading));
}

Element AllDoneView::body(const Environment&) const {
    std::vector<Element> parts;
    parts.push_back(image("checkmark.circle.fill").font(Font::system(28)).foregroundStyle(brandAccent()));
    parts.push_back(text("Всё сделано").font(Font::system(13, FontWeight::semibold)));
    parts.push_back(text("Задач на вас нет").font(Font::system(11)).foregroundStyle(HierarchyLevel::secondary));
    return vstack(HorizontalAlignment::center, 6, std::move(parts)).frame(maxFrame(infinity, infinity, align::center));
}
