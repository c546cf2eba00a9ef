/*
 * Draws an entry through the toolkit's renderer and translates between the widget's intents and
 * the toolkit's on the way in and out. renderEntryFragment copies the caller's options, fills in
 * the time settings from the environment, draws the entry view and pairs each returned toggle with
 * a complete-task intent. renderEntryPage wraps such a fragment in a placed page. The page options
 * and the identity take their names from MyTasksWidget, so pages and fragments agree on them.
 */
#include "widget/presentation/entry-html.h"

#include <date/tz.h>

#include <algorithm>

#include "widget/presentation/my-tasks-widget.h"
#include "widget/presentation/widget-intent.h"

ui::WidgetIdentity widgetIdentity() {
    return ui::WidgetIdentity{std::string{MyTasksWidget::kind}, std::string{MyTasksWidget::displayName},
                              std::string{MyTasksWidget::linkScheme}};
}

std::string_view familyTitle(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::small:
        return "Маленький";
    case WidgetFamily::medium:
        return "Средний";
    case WidgetFamily::large:
        return "Большой";
    case WidgetFamily::extraLarge:
        return "Очень большой";
    }
    // For a value outside the enum; with no default in the switch, compilers can warn about a
    // family left out.
    return "Маленький";
}

ui::DocumentOptions placedPageOptions(WidgetFamily family) {
    ui::DocumentOptions options;
    options.layout = ui::PageLayout::placed;
    options.title = std::string{familyTitle(family)} + " — " + std::string{MyTasksWidget::displayName};
    options.language = MyTasksWidget::pageLanguage;
    return options;
}

ui::DocumentOptions galleryPageOptions() {
    ui::DocumentOptions options;
    options.layout = ui::PageLayout::gallery;
    options.title = MyTasksWidget::displayName;
    options.language = MyTasksWidget::pageLanguage;
    return options;
}

std::string bcp47FromIcuLocale(std::string_view localeId) {
    // Without the suffix find returns npos and substr keeps the whole id.
    std::string tag{localeId.substr(0, localeId.find("_POSIX"))};
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

EntryFragment renderEntryFragment(const TasksEntry& entry, const ui::Environment& environment,
                                  const EntryHtmlOptions& entryOptions) {
    // The page's own times (the note of when it was last current) are written as the drawing's.
    EntryHtmlOptions options = entryOptions;
    options.timeLocale = bcp47FromIcuLocale(environment.locale);
    // A calendar without a zone leaves the caller's timeZone as it was.
    if (environment.calendar.zone) options.timeZone = std::string{environment.calendar.zone->name()};
    std::vector<ui::Intent> togglesOn;
    for (const auto& intent : options.togglesOn) togglesOn.push_back(toolkitIntent(intent));
    // Failures go into the view, while the toggles that are on go to the renderer as toolkit
    // intents.
    auto drawn = ui::renderWidgetFragment(MyTasksWidget::entryView(entry, environment, options.togglesFailed),
                                          widgetIdentity(), environment.family, options, togglesOn);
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
    // One nonce for both the style element in the fragment and the page around it; with two
    // different ones the policy would block the styles.
    options.cspNonce = ui::randomNonce();
    options.now = now;
    auto page = placedPageOptions(environment.family);
    page.cspNonce = options.cspNonce;
    return ui::renderDocument(renderEntryFragment(entry, environment, options).html, page);
}
