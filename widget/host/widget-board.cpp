#include "widget/host/widget-board.h"

namespace {

void redraw(WidgetBoard& board, BoardWidget& widget, std::size_t index) {
    if (!widget.entry) return;
    widget.previousToggles = std::move(widget.drawn.toggles);
    widget.drawn = board.draw(*widget.entry, index, widget.pending);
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
    widget.pending.reset();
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
    if (version == widget.version) toggles = &widget.drawn.toggles;
    else if (version + 1 == widget.version) toggles = &widget.previousToggles;
    if (!toggles || toggleIndex >= toggles->size()) return {};
    if (widget.pending) return {ToggleClaim::busy, std::nullopt};
    CompleteTaskIntent intent = (*toggles)[toggleIndex];
    widget.pending = intent;
    redraw(board, widget, index);
    return {ToggleClaim::accepted, intent};
}

void releaseToggle(WidgetBoard& board, std::size_t index) {
    std::lock_guard lock{board.mutex};
    if (index >= board.widgets.size()) return;
    auto& widget = board.widgets[index];
    if (!widget.pending) return;
    widget.pending.reset();
    redraw(board, widget, index);
}
