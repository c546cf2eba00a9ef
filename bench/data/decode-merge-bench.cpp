// Decoding the answers of 100 workspaces × 50 tasks and merging them by due date, with the
// number of heap allocations that takes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/data/bench-bodies.h"
#include "widget/backend/wire-conversion.h"
#include "widget/backend/wire-records.h"

namespace {
std::atomic<long long> allocationCount{0};
}

// Every allocation of the process goes through here and is counted. (GCC cannot see that these
// replace the global pair and warns about free() on memory from operator new.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough, since only the number itself is read and no other memory is handed
    // over through it.
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer a request for 0 bytes with null, which would look like exhausted memory
    // here. Asking for 1 byte instead keeps null for real failure.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc{};
}
// Both forms must end in free, because the operator new above takes its memory from malloc. The
// sized form has no use for the size.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

constexpr int workspaceCount = 100;
constexpr int tasksEach = 50;

struct Bodies {
    std::vector<std::string> ids;
    std::vector<std::string> bodies;
    std::size_t bytes = 0;
};

// Built on the first call and kept for the whole process. Both benchmarks call it before their
// loops, so making the bodies is neither timed nor counted.
const Bodies& bodies() {
    static const Bodies made = [] {
        Bodies b;
        b.ids = benchWorkspaceIds(workspaceCount);
        for (int w = 0; w < workspaceCount; ++w) {
            b.bodies.push_back(benchTasksBody(w, tasksEach));
            b.bytes += b.bodies.back().size();
        }
        return b;
    }();
    return made;
}

void decodeAndMerge5000Tasks(benchmark::State& state) {
    const auto& input = bodies();
    long long allocations = 0;
    for (auto _ : state) {
        // Taking the difference inside the loop leaves out whatever is allocated between
        // iterations or before them.
        long long before = allocationCount.load(std::memory_order_relaxed);
        std::vector<std::vector<WidgetTask>> lists(workspaceCount);
        for (int w = 0; w < workspaceCount; ++w) {
            auto dto = decodeEnvelope<MyTasksDto>(input.bodies[w]);
            if (!dto) state.SkipWithError("decode failed");
            lists[w] = tasksFromDto(std::move(*dto), input.ids[w]);
        }
        auto merged = mergeByDue(std::move(lists));
        benchmark::DoNotOptimize(merged.data());
        allocations += allocationCount.load(std::memory_order_relaxed) - before;
    }
    state.counters["tasks"] = workspaceCount * tasksEach;
    state.counters["allocs_per_run"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    // Averaged over iterations, then over 100 × 50 = 5000 tasks: 20,000 allocations a run would
    // show as 4 per task.
    state.counters["allocs_per_task"] =
        benchmark::Counter(double(allocations) / double(state.iterations()) / (workspaceCount * tasksEach));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.bytes));
}
BENCHMARK(decodeAndMerge5000Tasks)->Unit(benchmark::kMillisecond);

void mergeOnly5000Tasks(benchmark::State& state) {
    std::vector<std::vector<WidgetTask>> prepared(workspaceCount);
    for (int w = 0; w < workspaceCount; ++w)
        prepared[w] = tasksFromDto(std::move(*decodeEnvelope<MyTasksDto>(bodies().bodies[w])), bodies().ids[w]);
    for (auto _ : state) {
        state.PauseTiming();
        // The merge consumes its lists, so each iteration gets its own copy and `prepared` stays
        // whole for the next. The copy is made while the clock is stopped.
        auto lists = prepared;
        state.ResumeTiming();
        auto merged = mergeByDue(std::move(lists));
        benchmark::DoNotOptimize(merged.data());
    }
}
BENCHMARK(mergeOnly5000Tasks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
