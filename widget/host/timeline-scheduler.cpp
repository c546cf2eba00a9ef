#include "widget/host/timeline-scheduler.h"

#include <algorithm>
#include <chrono>

namespace {

[[nodiscard]] bool idle(const ScheduledWidget& widget) { return !widget.fetching; }

std::chrono::system_clock::time_point wallClockAt(Instant at) {
    auto micros = std::chrono::microseconds{static_cast<long long>(unixFromInstant(at) * 1e6) + 1};
    return std::chrono::system_clock::time_point{micros};
}

void deliver(TimelineScheduler& scheduler, std::size_t index, const TimelineUpdate& update) {
    if (scheduler.listener) scheduler.listener(index, update);
    std::lock_guard lock{scheduler.mutex};
    auto& widget = scheduler.widgets[index];
    widget.fetching = false;
    widget.reloadAfter = update.reloadAfter;
    scheduler.wake.notify_all();
}

void runLoop(TimelineScheduler& scheduler) {
    std::unique_lock lock{scheduler.mutex};
    while (!scheduler.stopping) {
        auto due = takeDueWidgets(scheduler.widgets, scheduler.clock());
        if (!due.empty()) {
            lock.unlock();
            for (auto index : due)
                scheduler.source(index,
                                 [&scheduler, index](TimelineUpdate update) { deliver(scheduler, index, update); });
            lock.lock();
            continue;
        }
        // Sleep until the earliest reload instant, a request or a delivery; nothing else wakes us.
        if (auto next = nextReloadInstant(scheduler.widgets))
            scheduler.wake.wait_until(lock, wallClockAt(*next));
        else
            scheduler.wake.wait(lock);
    }
    scheduler.wake.wait(lock, [&] { return std::ranges::all_of(scheduler.widgets, idle); });
}

}  // namespace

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

void startScheduler(TimelineScheduler& scheduler, std::size_t widgetCount) {
    if (!scheduler.clock) scheduler.clock = instantNow;
    scheduler.widgets.assign(widgetCount, ScheduledWidget{});
    scheduler.thread = std::thread{runLoop, std::ref(scheduler)};
}

void requestReloadAll(TimelineScheduler& scheduler) {
    std::lock_guard lock{scheduler.mutex};
    for (auto& widget : scheduler.widgets) widget.reloadPending = true;
    scheduler.wake.notify_all();
}

void requestReload(TimelineScheduler& scheduler, std::size_t index) {
    std::lock_guard lock{scheduler.mutex};
    if (index < scheduler.widgets.size()) scheduler.widgets[index].reloadPending = true;
    scheduler.wake.notify_all();
}

void stopScheduler(TimelineScheduler& scheduler) {
    {
        std::lock_guard lock{scheduler.mutex};
        scheduler.stopping = true;
        scheduler.wake.notify_all();
    }
    if (scheduler.thread.joinable()) scheduler.thread.join();
}
