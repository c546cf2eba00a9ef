#pragma once
// An entry drawn as HTML in one family: what `render --format html` prints and what a host puts on
// its pages. The fragment can be swapped into a live page; the page wraps fragments. Here the
// toolkit's renderer meets the widget: its identity, and its toggles as CompleteTaskIntents.

#include <string>
#include <vector>

#include "widget/actions/complete-task-intent.h"
#include "widget/time/instant.h"
#include "widget/records/tasks-entry.h"
#include "widget/presentation/toolkit/html-renderer.h"
#include "widget/presentation/toolkit/view-toolkit.h"

// A click whose completion the backend refused: its row stays, and says why in a person's words.
struct FailedToggle {
    CompleteTaskIntent intent;
    QueltError error = QueltError::unavailable;
    friend bool operator==(const FailedToggle&, const FailedToggle&) = default;
};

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

// A page of the widget's: its title and language; the caller adds nonce, policy and scripts.
[[nodiscard]] ui::DocumentOptions widgetDocumentOptions();

// The entry view (TasksWidgetEntryView) in environment.family, as a fragment with its toggles.
[[nodiscard]] EntryFragment renderEntryFragment(const TasksEntry& entry, const ui::Environment& environment,
                                                const EntryHtmlOptions& options);

// A whole page of one entry under a strict policy with a fresh nonce; `now` starts live timers.
[[nodiscard]] std::string renderEntryPage(const TasksEntry& entry, const ui::Environment& environment, Instant now);
