#pragma once
// An entry drawn as HTML in one family: what `render --format html` prints and what a host puts on
// its pages. The fragment can be swapped into a live page; the page wraps fragments. Here the
// toolkit's renderer meets the widget: its identity, and its toggles as CompleteTaskIntents.

#include <string>
#include <string_view>
#include <vector>

#include "widget/actions/complete-task-intent.h"
#include "widget/time/instant.h"
#include "widget/records/tasks-entry.h"
#include "widget/presentation/completion-failure.h"
#include "widget/presentation/toolkit/html-renderer.h"
#include "widget/presentation/toolkit/view-toolkit.h"
#include "widget/presentation/toolkit/widget-family.h"

// The toolkit's options, with the toggles the host reports as on (a click it is running) as the
// widget's own intents: each drawn with its on look, its row pending; and the clicks that failed,
// each drawn off with its message until the host drops it.
struct EntryHtmlOptions : ui::FragmentOptions {
    std::vector<CompleteTaskIntent> togglesOn;
    std::vector<FailedToggle> togglesFailed;
};

// A completion toggle in a fragment: the <button> carries data-toggle-index="<index>".
struct EntryToggle {
    int index = 0;
    CompleteTaskIntent intent;
    friend bool operator==(const EntryToggle&, const EntryToggle&) = default;
};

struct EntryFragment {
    std::string html;
    std::vector<EntryToggle> toggles;  // in document order
};

// The widget as the renderer shows it: its kind, its name, the scheme its links open.
[[nodiscard]] ui::WidgetIdentity widgetIdentity();

// The family's name as the widget's pages say it ("Маленький", "Средний", "Большой",
// "Очень большой"): the gallery names its previews by it, and a placed page's title holds it.
[[nodiscard]] std::string_view familyTitle(WidgetFamily family);

// The page of one placed widget: titled by the family and the widget ("Большой — Мои задачи"),
// in the widget's language, filling a view of the family's size. The caller adds nonce, policy
// and scripts.
[[nodiscard]] ui::DocumentOptions placedPageOptions(WidgetFamily family);
// The gallery of the families, titled by the widget's name alone.
[[nodiscard]] ui::DocumentOptions galleryPageOptions();

// An ICU locale id as a BCP 47 tag: "ru_RU" gives "ru-RU", "en_US_POSIX" gives "en-US".
[[nodiscard]] std::string bcp47FromIcuLocale(std::string_view localeId);

// The entry view (TasksWidgetEntryView) in environment.family, as a fragment with its toggles and
// the environment's time locale and zone.
[[nodiscard]] EntryFragment renderEntryFragment(const TasksEntry& entry, const ui::Environment& environment,
                                                const EntryHtmlOptions& options);

// A whole page of one entry under a strict policy with a fresh nonce; `now` starts live timers.
[[nodiscard]] std::string renderEntryPage(const TasksEntry& entry, const ui::Environment& environment, Instant now);
