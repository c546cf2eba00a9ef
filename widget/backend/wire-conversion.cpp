#include "widget/backend/wire-conversion.h"

#include <algorithm>
#include <cstdint>

#include "widget/time/parse-date.h"

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view{*text};
}

std::vector<TimerSpan> pausesOf(const MyTimerDto& dto) {
    std::vector<TimerSpan> pauses;
    if (!dto.autopause) return pauses;
    for (const auto& span : dto.autopause->spans) {
        auto start = parseDate(span.startedAt);
        if (!start) continue;  // a pause without a readable start is ignored
        // An end that does not parse leaves the pause open.
        pauses.push_back(TimerSpan{*start, parseDate(view(span.endedAt)), span.status});
    }
    return pauses;
}

}  // namespace

std::vector<WidgetTask> tasksFromDto(MyTasksDto&& dto, std::string_view workspaceId) {
    std::vector<WidgetTask> tasks;
    tasks.reserve(dto.items.size());
    for (auto& item : dto.items) {
        WidgetTask task;
        task.dueAt = parseDate(view(item.dueAt));
        task.id = std::move(item.id);
        task.title = std::move(item.title);
        task.boardId = std::move(item.boardId);
        task.boardName = std::move(item.boardName);
        task.boardColor = std::move(item.boardColor);
        task.workspaceId = std::string{workspaceId};
        if (item.doneColumn) task.doneColumnId = std::move(item.doneColumn->id);
        tasks.push_back(std::move(task));
    }
    return tasks;
}

std::vector<WidgetTask> mergeByDue(std::vector<std::vector<WidgetTask>> lists) {
    // One list in input order; each workspace's list is released as soon as it has been moved.
    std::size_t total = 0;
    for (const auto& list : lists) total += list.size();
    std::vector<WidgetTask> all;
    all.reserve(total);
    for (auto& list : lists) {
        std::move(list.begin(), list.end(), std::back_inserter(all));
        std::vector<WidgetTask>{}.swap(list);
    }
    // Sort positions rather than whole tasks; stable, so equal due instants and all undated
    // tasks keep their input order.
    std::vector<std::uint32_t> order(total);
    for (std::uint32_t i = 0; i < total; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&all](std::uint32_t a, std::uint32_t b) {
        const auto& dueA = all[a].dueAt;
        const auto& dueB = all[b].dueAt;
        if (dueA && dueB) return *dueA < *dueB;
        return dueA.has_value() && !dueB.has_value();
    });
    // Put the tasks in that order in place, one cycle of the permutation at a time.
    for (std::size_t start = 0; start < total; ++start) {
        if (order[start] == start) continue;
        WidgetTask held = std::move(all[start]);
        std::size_t at = start;
        while (order[at] != start) {
            std::size_t from = order[at];
            all[at] = std::move(all[from]);
            order[at] = std::uint32_t(at);
            at = from;
        }
        all[at] = std::move(held);
        order[at] = std::uint32_t(at);
    }
    return all;
}

std::optional<WidgetTimer> timerFromDto(const MyTimerDto& dto, Instant localNow) {
    if (!dto.timer || !dto.timer->card) return std::nullopt;
    auto started = parseDate(dto.timer->startedAt);
    auto serverNow = parseDate(dto.now);
    if (!started || !serverNow) return std::nullopt;

    double offset = localNow - *serverNow;
    double excluded = 0;
    std::optional<Instant> openPauseStart;
    for (const auto& pause : pausesOf(dto)) {
        if (pause.endedAt) {
            if (pause.status != acceptedPauseStatus) excluded += std::max(0.0, *pause.endedAt - pause.startedAt);
        } else if (pause.startedAt <= *serverNow) {
            openPauseStart = pause.startedAt + offset;
        }
    }
    // Far-off instants from the backend, or a clock offset beyond reason, leave the time unknown.
    Instant countedSince = *started + offset + excluded;
    if (!isUsableInstant(countedSince) || (openPauseStart && !isUsableInstant(*openPauseStart))) return std::nullopt;
    const auto& card = *dto.timer->card;
    return WidgetTimer{
        .cardId = card.id,
        .cardTitle = card.title,
        .boardId = card.boardId,
        .workspaceId = card.workspaceId,
        .countedSince = countedSince,
        .awaySince = openPauseStart,
    };
}
