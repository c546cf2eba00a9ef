// One entry of 250 tasks (every due bucket, a running timer) drawn into all four families:
// building the element tree, dumping it as JSON, and rendering the HTML fragment and page.
#include <benchmark/benchmark.h>

#include "widget/presentation/entry-html.h"
#include "widget/presentation/tasks-widget-view.h"
#include "widget/presentation/toolkit/html-renderer.h"
#include "widget/presentation/toolkit/tree-json.h"

namespace {

TasksEntry bigEntry() {
    Instant now = instantFromUnix(1741777200);  // a Wednesday afternoon
    std::vector<WidgetTask> tasks;
    const char* colors[] = {"label-red", "label-blue", "label-green", "#12AB34", "unknown"};
    for (int i = 0; i < 250; ++i) {
        WidgetTask task;
        task.id = "task-" + std::to_string(i);
        task.title = "Задача номер " + std::to_string(i) + " с довольно длинным названием для проверки";
        // Whole-day offsets from -3 to 8, without 2 and 8: those fall on i % 12 of 5 and 11, the
        // tasks left undated. Task 0 is due three days ago, task 3 exactly now, task 10 in seven
        // days.
        if (i % 6 != 5) task.dueAt = now + double((i % 12) - 3) * 86400;
        task.boardId = "board-" + std::to_string(i % 7);
        task.boardName = "Доска " + std::to_string(i % 7);
        // Colours repeat every 5 tasks and boards every 7, so one board appears in several
        // colours: task 0 is red and task 7 green, both on board-0.
        task.boardColor = colors[i % 5];
        task.workspaceId = "ws";
        if (i % 4 != 3) task.doneColumnId = "done";
        tasks.push_back(std::move(task));
    }
    // Its ids match task-1 of the list, which sits on board-1; it starts 4000 s before now, or 1 h
    // 6 min 40 s.
    WidgetTimer timer{"task-1", "Созвон с клиентом", "board-1", "ws", now - 4000, std::nullopt};
    return TasksEntry{now, TasksContent{std::move(tasks), now - 600}, timer};
}

ui::Environment environmentFor(WidgetFamily family) {
    // The zone is looked up on each call, and the benchmarks call this inside their loops, so that
    // cost is part of their figures.
    return ui::Environment{family, true, Calendar::named("Europe/Moscow").value_or(Calendar::utc()), "ru_RU"};
}

// One iteration goes through all the families, so the time reported is their sum, not the cost of
// one.
void TreeAllFamilies(benchmark::State& state) {
    auto entry = bigEntry();
    for (auto _ : state) {
        for (auto family : allWidgetFamilies) {
            auto json = ui::treeJsonText(TasksWidgetEntryView{entry}.body(environmentFor(family)));
            benchmark::DoNotOptimize(json);
        }
    }
}
BENCHMARK(TreeAllFamilies)->Unit(benchmark::kMicrosecond);

void HtmlAllFamilies(benchmark::State& state) {
    auto entry = bigEntry();
    ui::FragmentOptions options;
    // A constant nonce, the same one the page gets below, keeps nonce generation out of the
    // timing.
    options.cspNonce = "bench";
    auto identity = widgetIdentity();
    auto document = galleryPageOptions();
    document.cspNonce = "bench";
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (auto family : allWidgetFamilies) {
            auto tree = TasksWidgetEntryView{entry}.body(environmentFor(family));
            auto fragment = ui::renderWidgetFragment(tree, identity, family, options);
            auto page = ui::renderDocument(fragment.html, document);
            // Overwritten for each family, so the counter ends up with the page size of the last
            // one in allWidgetFamilies.
            bytes = page.size();
            benchmark::DoNotOptimize(page);
        }
    }
    state.counters["lastPageBytes"] = double(bytes);
}
BENCHMARK(HtmlAllFamilies)->Unit(benchmark::kMicrosecond);

void TreeOnlyPerFamily(benchmark::State& state) {
    auto entry = bigEntry();
    auto family = allWidgetFamilies[std::size_t(state.range(0))];
    for (auto _ : state) {
        auto tree = TasksWidgetEntryView{entry}.body(environmentFor(family));
        benchmark::DoNotOptimize(tree);
    }
    state.SetLabel(std::string{familyName(family)});
}
// The arguments 0 to 3 index allWidgetFamilies directly, so this range has to stay within that
// array and grow with it.
BENCHMARK(TreeOnlyPerFamily)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
