/*
 * Converts decoded server records into the widget's own values. Tasks are built per workspace by
 * moving strings out of the record, and the lists are then joined and sorted by due date. The
 * timer conversion shifts server times onto the local clock and folds finished pauses into the
 * start time, so elapsed time becomes a plain subtraction.
 */
#include "widget/data/wire-conversion.h"

#include <algorithm>

#include "widget/data/parse-date.h"

namespace {

// The result points into `text`, which must outlive it.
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
    std::size_t total = 0;
    for (const auto& list : lists) total += list.size();
    std::vector<WidgetTask> merged;
    merged.reserve(total);
    for (auto& list : lists) std::move(list.begin(), list.end(), std::back_inserter(merged));
    // Stable: equal due instants, and all undated tasks, keep their positions' order.
    std::stable_sort(merged.begin(), merged.end(), [](const WidgetTask& a, const WidgetTask& b) {
        // Dated tasks come before undated ones, and two undated tasks compare equal. Undated A, B
        // due at 5 and C due at 3 become C, B, A.
        if (a.dueAt && b.dueAt) return *a.dueAt < *b.dueAt;
        return a.dueAt.has_value() && !b.dueAt.has_value();
    });
    return merged;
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
            // An accepted pause stays in the counted time. An end before its start adds 0, not a
            // negative length.
            if (pause.status != acceptedPauseStatus) excluded += std::max(0.0, *pause.endedAt - pause.startedAt);
        } else if (pause.startedAt <= *serverNow) {
            // A pause starting after the server's now does not get here; of several open ones the
            // last listed wins.
            openPauseStart = pause.startedAt + offset;
        }
    }
    const auto& card = *dto.timer->card;
    // With the local clock at 1000 and the server at 990 the offset is 10. A start at 900 and 30
    // seconds of finished pauses then give a countedSince of 940, so 60 seconds have counted.
    return WidgetTimer{
        .cardId = card.id,
        .cardTitle = card.title,
        .boardId = card.boardId,
        .workspaceId = card.workspaceId,
        .countedSince = *started + offset + excluded,
        .awaySince = openPauseStart,
    };
}
