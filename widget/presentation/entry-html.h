#pragma once
// An entry drawn as HTML in one family: what `render --format html` prints and what a host puts on
// its pages. The fragment can be swapped into a live page; the page wraps fragments.

#include "widget/data/tasks-entry.h"
#include "widget/presentation/html-renderer.h"
#include "widget/presentation/view-toolkit.h"

// The entry view (TasksWidgetEntryView) in environment.family, as a fragment with its toggles.
[[nodiscard]] ui::HtmlFragment renderEntryFragment(const TasksEntry& entry, const ui::Environment& environment,
                                                   const ui::HtmlOptions& options);

// A whole page of one entry under a strict policy with a fresh nonce; `now` starts live timers.
[[nodiscard]] std::string renderEntryPage(const TasksEntry& entry, const ui::Environment& environment, Instant now);
