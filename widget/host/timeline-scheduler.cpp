#include "widget/host/timeline-scheduler.h"

std::vector<std::size_t> takeDueWidgets(std::vector<ScheduledWidget>& widgets, Instant now) {
    std::vector<std::size_t> due;
    for (std::size_t index = 0; index < widgets.size(); ++index) {
        auto& widget = widgets[index];
        if (widget.fetching) continue;
        bool reached = widget.reloadAfter && *widget.reloadAfter <= now;
        if (!widget.reloadPending && !reached) continue;
        widget.reloadPending = false;
        widget.reloadAfter.reset();
        widget.fetching = true;
        ++widget.fetches;
        due.push_back(index);
    }
    return due;
}

std::optional<Instant> nextReloadInstant(const std::vector<ScheduledWidget>& widgets) {
    std::optional<Instant> earliest;
    for (const auto& widget : widgets)
        if (!widget.fetching && widget.reloadAfter && (!earliest || *widget.reloadAfter < *earliest))
            earliest = widget.reloadAfter;
    return earliest;
}

void finishFetch(std::vector<ScheduledWidget>& widgets, std::size_t index, Instant reloadAfter) {
    if (index >= widgets.size()) return;
    widgets[index].fetching = false;
    widgets[index].reloadAfter = reloadAfter;
}

void requestReloadAll(std::vector<ScheduledWidget>& widgets) {
    for (auto& widget : widgets) widget.reloadPending = true;
}
