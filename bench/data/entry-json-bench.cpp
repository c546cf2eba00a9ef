// Writing one entry of 250 tasks as JSON: the hand writer the timeline and its files use, against
// the same document built and written with nlohmann-json (an ordered object, so that the members
// keep their order as in the files). The gap is why the writer is our own.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "widget/records/entry-json.h"

namespace {

using ordered = nlohmann::ordered_json;

TasksEntry bigEntry() {
    Instant now = instantFromUnix(1741777200);
    std::vector<WidgetTask> tasks;
    for (int i = 0; i < 250; ++i) {
        WidgetTask task;
        task.id = "task-" + std::to_string(i);
        task.title = "Задача номер " + std::to_string(i) + " с довольно длинным названием для проверки";
        // Tasks 5, 11, 17 and so on have no due date. The others fall between 3 days before `now`
        // and 7 days after it, and odd ones get an extra quarter second, so both whole and
        // fractional times are written.
        if (i % 6 != 5) task.dueAt = now + double((i % 12) - 3) * 86400 + (i % 2 ? 0.25 : 0);
        task.boardId = "board-" + std::to_string(i % 7);
        task.boardName = "Доска " + std::to_string(i % 7);
        task.boardColor = "label-red";
        task.workspaceId = "ws";
        // Every fourth task, starting with number 3, lacks the column, so the writers also meet a
        // missing optional member.
        if (i % 4 != 3) task.doneColumnId = "done";
        tasks.push_back(std::move(task));
    }
    WidgetTimer timer{"task-1", "Созвон с клиентом", "board-1", "ws", now - 4000, std::nullopt};
    // `stale` and the timer are both set here. entryValue dereferences them without a check, so
    // they have to stay present.
    return TasksEntry{now, TasksContent{std::move(tasks), now - 600}, timer};
}

// Whole seconds as integers, as the files have them ("763743600", not "763743600.0").
ordered timeValue(Instant at) {
    if (at.seconds == std::trunc(at.seconds)) return static_cast<std::int64_t>(at.seconds);
    return at.seconds;
}

// The order of the assignments is the order of the members in the text. Moving one makes the
// comparison in NlohmannJson fail. An empty optional leaves its member out instead of writing
// null.
ordered taskValue(const WidgetTask& task) {
    ordered object = {{"id", task.id}, {"title", task.title}};
    if (task.dueAt) object["dueAt"] = timeValue(*task.dueAt);
    object["boardId"] = task.boardId;
    object["boardName"] = task.boardName;
    if (task.boardColor) object["boardColor"] = *task.boardColor;
    object["workspaceId"] = task.workspaceId;
    if (task.doneColumnId) object["doneColumnId"] = *task.doneColumnId;
    return object;
}

ordered entryValue(const TasksEntry& entry) {
    const auto& content = std::get<TasksContent>(entry.content);
    // An explicit array, because a default-made value is null and would be written as such if
    // there were no tasks.
    ordered tasks = ordered::array();
    for (const auto& task : content.tasks) tasks.push_back(taskValue(task));
    ordered timer = {{"cardId", entry.timer->cardId},
                     {"cardTitle", entry.timer->cardTitle},
                     {"boardId", entry.timer->boardId},
                     {"workspaceId", entry.timer->workspaceId},
                     {"countedSince", timeValue(entry.timer->countedSince)}};
    return {{"date", timeValue(entry.date)},
            {"content", {{"kind", "tasks"}, {"tasks", std::move(tasks)}, {"stale", timeValue(*content.stale)}}},
            {"timer", std::move(timer)}};
}

void HandWriter(benchmark::State& state) {
    const auto entry = bigEntry();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = encodeEntry(entry);
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(HandWriter)->Unit(benchmark::kMicrosecond);

void NlohmannJson(benchmark::State& state) {
    const auto entry = bigEntry();
    // Checked once before the timing: the two times are comparable only if both writers produce
    // the same bytes.
    if (entryValue(entry).dump() != encodeEntry(entry)) state.SkipWithError("not the same text as the hand writer");
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Building the tree is timed together with writing it, as the hand writer also starts from
        // the entry. The arguments spell out the defaults used in the check above: -1 for no line
        // breaks, false to keep Cyrillic as UTF-8 instead of escapes, strict to throw on invalid
        // UTF-8.
        auto text = entryValue(entry).dump(-1, ' ', false, ordered::error_handler_t::strict);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(NlohmannJson)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
