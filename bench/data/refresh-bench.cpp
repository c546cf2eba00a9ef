// A refresh against 100 workspaces that each answer after 200 ms, next to the single chain
// (workspace list, then one workspace) that bounds it: the requests must overlap, not add up.
#include <benchmark/benchmark.h>

#include "bench/data/bench-bodies.h"
#include "widget/backend/quelt-client.h"
#include "widget/backend/testing/fake-backend.h"

namespace {

using namespace std::chrono_literals;

constexpr auto latency = 200ms;

FakeBackend& backendWith(int workspaces) {
    // One backend per size, kept for the whole run so that connections stay warm between runs.
    static std::map<int, std::unique_ptr<FakeBackend>> backends;
    auto& backend = backends[workspaces];
    if (!backend) {
        backend = std::make_unique<FakeBackend>();
        auto ids = benchWorkspaceIds(workspaces);
        backend->setWorkspaces({200, workspacesBody(ids), latency});
        for (int w = 0; w < workspaces; ++w) backend->setTasks(ids[w], {200, benchTasksBody(w, 50), latency});
    }
    return *backend;
}

void refresh(benchmark::State& state) {
    int workspaces = int(state.range(0));
    auto& backend = backendWith(workspaces);
    HttpEngine engine;
    QueltClient client{engine, QueltSession{*parseUrl(backend.origin()), "sid=bench"}};
    for (auto _ : state) {
        auto tasks = client.myTasks();
        if (!tasks || tasks->size() != std::size_t(workspaces) * 50) state.SkipWithError("refresh failed");
    }
    state.counters["chain_ms"] = double(2 * latency.count());
}
// 1 = the single chain; 100 = the refresh. Real time: the work is waiting on the network.
BENCHMARK(refresh)->Arg(1)->Arg(100)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void refreshCold(benchmark::State& state) {
    // A fresh backend per run, so every run opens its connections anew (the first refresh of a
    // widget process).
    int workspaces = int(state.range(0));
    HttpEngine engine;
    for (auto _ : state) {
        state.PauseTiming();
        auto backend = std::make_unique<FakeBackend>();
        auto ids = benchWorkspaceIds(workspaces);
        backend->setWorkspaces({200, workspacesBody(ids), latency});
        for (int w = 0; w < workspaces; ++w) backend->setTasks(ids[w], {200, benchTasksBody(w, 50), latency});
        QueltClient client{engine, QueltSession{*parseUrl(backend->origin()), "sid=bench"}};
        state.ResumeTiming();
        auto tasks = client.myTasks();
        if (!tasks) state.SkipWithError("refresh failed");
        state.PauseTiming();
        backend.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(refreshCold)->Arg(1)->Arg(100)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
