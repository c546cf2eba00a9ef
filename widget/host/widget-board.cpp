#include "widget/host/widget-board.h"

#include <algorithm>

namespace {

bool holds(const std::vector<CompleteTaskIntent>& intents, const CompleteTaskIntent& intent) {
    return std::ranges::find(intents, intent) != intents.end();
}

void redraw(WidgetBoard& board, BoardWidget& widget, std::size_t index) {
    if (!widget.entry) return;
    auto togglesOn = widget.pending;
    togglesOn.insert(togglesOn.end(), widget.completed.begin(), widget.completed.end());
    widget.previousToggles = std::move(widget.drawn.toggles);
    widget.drawn = board.draw(*widget.entry, index, togglesOn);
    ++widget.version;
    board.changed.notify_all();
}

}  // namespace

void resetBoard(WidgetBoard& board, std::size_t widgetCount) {
    std::lock_guard lock{board.mutex};
    board.widgets.assign(widgetCount, BoardWidget{});
    board.closing = false;
}

void showEntry(WidgetBoard& board, std::size_t index, TasksEntry entry) {
    std::lock_guard lock{board.mutex};
    if (index >= board.widgets.size()) return;
    auto& widget = board.widgets[index];
    widget.entry = std::move(entry);
    widget.completed.clear();
    redraw(board, widget, index);
}

WidgetFrame currentFrame(WidgetBoard& board, std::size_t index) {
    std::lock_guard lock{board.mutex};
    if (index >= board.widgets.size()) return {};
    const auto& widget = board.widgets[index];
    return WidgetFrame{widget.version, widget.drawn.html};
}

std::optional<WidgetFrame> waitForFrame(WidgetBoard& board, std::size_t index, std::uint64_t seenVersion,
                                        std::chrono::milliseconds timeout) {
    std::unique_lock lock{board.mutex};
    if (index >= board.widgets.size()) return std::nullopt;
    board.changed.wait_for(lock, timeout, [&] { return board.closing || board.widgets[index].version > seenVersion; });
    const auto& widget = board.widgets[index];
    if (board.closing || widget.version <= seenVersion) return std::nullopt;
    return WidgetFrame{widget.version, widget.drawn.html};
}

void closeBoard(WidgetBoard& board) {
    std::lock_guard lock{board.mutex};
    board.closing = true;
    board.changed.notify_all();
}

ClaimedToggle claimToggle(WidgetBoard& board, std::size_t index, std::uint64_t version, std::size_t toggleIndex) {
    std::lock_guard lock{board.mutex};
    if (index >= board.widgets.size()) return {};
    auto& widget = board.widgets[index];
    const std::vector<CompleteTaskIntent>* toggles = nullptr;
    if (version == widget.version)
        toggles = &widget.drawn.toggles;
    else if (version + 1 == widget.version)
        toggles = &widget.previousToggles;
    if (!toggles || toggleIndex >= toggles->size()) return {};
    CompleteTaskIntent intent = (*toggles)[toggleIndex];
    if (holds(widget.pending, intent) || holds(widget.completed, intent)) return {ToggleClaim::alreadyPending, intent};
    // The same task clicked in another widget: its action is on its way already.
    bool elsewhere =
        std::ranges::any_of(board.widgets, [&](const BoardWidget& other) { return holds(other.pending, intent); });
    widget.pending.push_back(intent);
    redraw(board, widget, index);
    return {elsewhere ? ToggleClaim::alreadyPending : ToggleClaim::accepted, intent};
}

void finishToggle(WidgetBoard& board, const CompleteTaskIntent& intent, bool succeeded) {
    std::lock_guard lock{board.mutex};
    for (std::size_t index = 0; index < board.widgets.size(); ++index) {
        auto& widget = board.widgets[index];
        if (!holds(widget.pending, intent)) continue;
        std::erase(widget.pending, intent);
        if (succeeded) widget.completed.push_back(intent);
        redraw(board, widget, index);
    }
}
