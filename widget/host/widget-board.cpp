/*
 * Keeps, for each widget, the lists of pending, completed and failed clicks, and draws its page
 * fragment from them and the entry. A click moves an intent into pending through claimToggle,
 * finishToggle moves it on to completed or failed, and showEntry or dropShownFailures clears it
 * from there. Changes to a widget's lists end in redraw, which raises its version, so a page can
 * tell that its drawing is out of date. The drawer must be set before the first entry is shown.
 */
#include "widget/host/widget-board.h"

#include <algorithm>

namespace {

bool holds(const std::vector<CompleteTaskIntent>& intents, const CompleteTaskIntent& intent) {
    return std::ranges::find(intents, intent) != intents.end();
}

void redraw(WidgetBoard& board, BoardWidget& widget, std::size_t index) {
    // With no entry there is nothing to draw, and the version stays as it is.
    if (!widget.entry) return;
    ToggleLooks looks;
    looks.on = widget.pending;
    looks.on.insert(looks.on.end(), widget.completed.begin(), widget.completed.end());
    for (const auto& failure : widget.failed) looks.failed.push_back(failure.toggle);
    // Saved before the new drawing overwrites them, so that a click made on the old page can still
    // be resolved.
    widget.previousToggles = std::move(widget.drawn.toggles);
    widget.drawn = board.draw(*widget.entry, index, looks);
    ++widget.version;
}

// Forgets a failure shown for `intent`; true when there was one.
bool forgetFailure(BoardWidget& widget, const CompleteTaskIntent& intent) {
    return std::erase_if(widget.failed, [&](const ShownFailure& f) { return f.toggle.intent == intent; }) > 0;
}

}  // namespace

void resetBoard(WidgetBoard& board, std::size_t widgetCount) { board.widgets.assign(widgetCount, BoardWidget{}); }

void showEntry(WidgetBoard& board, std::size_t index, TasksEntry entry) {
    if (index >= board.widgets.size()) return;
    auto& widget = board.widgets[index];
    widget.entry = std::move(entry);
    // Completed toggles last only until an entry arrives; pending ones and failures are carried
    // into the new drawing.
    widget.completed.clear();
    redraw(board, widget, index);
}

WidgetFrame currentFrame(const WidgetBoard& board, std::size_t index) {
    if (index >= board.widgets.size()) return {};
    const auto& widget = board.widgets[index];
    return WidgetFrame{widget.version, widget.drawn.html};
}

// Each redraw adds one to one widget's version, so the sum rises by one per drawing; resetBoard
// takes it back to zero.
std::uint64_t drawingsSoFar(const WidgetBoard& board) {
    std::uint64_t sum = 0;
    for (const auto& widget : board.widgets) sum += widget.version;
    return sum;
}

ClaimedToggle claimToggle(WidgetBoard& board, std::size_t index, std::uint64_t version, std::size_t toggleIndex) {
    if (index >= board.widgets.size()) return {};
    auto& widget = board.widgets[index];
    const std::vector<CompleteTaskIntent>* toggles = nullptr;
    // At version 5, clicks on drawings 5 and 4 are resolved, each against its own toggles, and
    // others are unknown. Adding one to the click's version, rather than subtracting from the
    // widget's, avoids wrapping below zero at version 0.
    if (version == widget.version)
        toggles = &widget.drawn.toggles;
    else if (version + 1 == widget.version)
        toggles = &widget.previousToggles;
    if (!toggles || toggleIndex >= toggles->size()) return {};
    // Copied, because the redraw below replaces the lists that `toggles` points into.
    CompleteTaskIntent intent = (*toggles)[toggleIndex];
    if (holds(widget.pending, intent) || holds(widget.completed, intent)) return {ToggleClaim::alreadyPending, intent};
    // The same task clicked in another widget: its action is on its way already.
    bool elsewhere =
        std::ranges::any_of(board.widgets, [&](const BoardWidget& other) { return holds(other.pending, intent); });
    // A new try: the failure of the last one no longer shows anywhere.
    for (std::size_t other = 0; other < board.widgets.size(); ++other)
        if (other != index && forgetFailure(board.widgets[other], intent)) redraw(board, board.widgets[other], other);
    forgetFailure(widget, intent);
    // Recorded even when the action was started from another widget, so that finishToggle settles
    // this one as well.
    widget.pending.push_back(intent);
    redraw(board, widget, index);
    return {elsewhere ? ToggleClaim::alreadyPending : ToggleClaim::accepted, intent};
}

void finishToggle(WidgetBoard& board, const CompleteTaskIntent& intent, const QueltResult<void>& outcome,
                  BoardClock::time_point now) {
    for (std::size_t index = 0; index < board.widgets.size(); ++index) {
        auto& widget = board.widgets[index];
        // A widget that does not hold the intent as pending is neither changed nor redrawn.
        if (!holds(widget.pending, intent)) continue;
        std::erase(widget.pending, intent);
        if (outcome)
            widget.completed.push_back(intent);
        else
            widget.failed.push_back({FailedToggle{intent, outcome.error().kind}, now + failureShownFor});
        redraw(board, widget, index);
    }
}

std::optional<BoardClock::time_point> dropShownFailures(WidgetBoard& board, BoardClock::time_point now) {
    std::optional<BoardClock::time_point> next;
    for (std::size_t index = 0; index < board.widgets.size(); ++index) {
        auto& widget = board.widgets[index];
        if (std::erase_if(widget.failed, [now](const ShownFailure& f) { return f.until <= now; }) > 0)
            redraw(board, widget, index);
        // The expired ones are gone by here, so the earliest end found lies after `now`.
        for (const auto& failure : widget.failed)
            if (!next || failure.until < *next) next = failure.until;
    }
    return next;
}
