// Grouping and summarising a large task list, as the list layout does on every timeline entry.

#include <benchmark/benchmark.h>

#include <random>

#include "widget/organisation/due-bucket.h"
#include "widget/organisation/task-summary.h"

namespace {

// Due dates spread over two months either side of now, one task in six without one.
std::vector<WidgetTask> makeTasks(std::size_t count, Instant now) {
    // A constant seed, so repeated runs of one build work on the same due dates and their figures
    // can be compared.
    std::mt19937 random{42};
    std::uniform_real_distribution<double> offset{-60 * 86400.0, 60 * 86400.0};
    std::vector<WidgetTask> tasks;
    tasks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        WidgetTask task;
        task.id = "card-" + std::to_string(i);
        task.title = "Подготовить отчёт за неделю №" + std::to_string(i);
        // Indices 5, 11, 17 and so on get no due date: 833 of 5000 tasks. They draw nothing from
        // the generator either.
        if (i % 6 != 5) task.dueAt = now + offset(random);
        task.boardId = "board-" + std::to_string(i % 17);
        task.boardName = "Продукт";
        task.boardColor = "label-violet";
        task.workspaceId = "workspace-" + std::to_string(i % 3);
        // The same remainder as boardId, so tasks of one board share one done column: tasks 3 and
        // 20 are both on board-3 with done-3.
        task.doneColumnId = "done-" + std::to_string(i % 17);
        tasks.push_back(std::move(task));
    }
    return tasks;
}

struct Setup {
    // Without the Berlin zone on the machine the calendar falls back to UTC, where the instant
    // below reads 11:00, still the same Wednesday.
    Calendar calendar = Calendar::named("Europe/Berlin").value_or(Calendar::utc());
    Instant now = instantFromUnix(1741777200);  // Wednesday 12 March 2025, 12:00 in Berlin
    std::vector<WidgetTask> tasks;
};

// Runs before each benchmark's loop, so making the tasks is not timed; the count is the Arg given
// at registration.
Setup setup(benchmark::State& state) {
    Setup made;
    made.tasks = makeTasks(std::size_t(state.range(0)), made.now);
    return made;
}

void groupTasksBench(benchmark::State& state) {
    auto s = setup(state);
    for (auto _ : state) benchmark::DoNotOptimize(groupTasks(s.tasks, s.now, s.calendar));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void taskSummaryBench(benchmark::State& state) {
    auto s = setup(state);
    for (auto _ : state) benchmark::DoNotOptimize(taskSummary(s.tasks, s.now, s.calendar));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void groupAndSummariseBench(benchmark::State& state) {
    auto s = setup(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(groupTasks(s.tasks, s.now, s.calendar));
        benchmark::DoNotOptimize(taskSummary(s.tasks, s.now, s.calendar));
    }
    // A task counts once per iteration although two functions go over it, so the rate is for the
    // pair of calls.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(groupTasksBench)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(taskSummaryBench)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(groupAndSummariseBench)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
