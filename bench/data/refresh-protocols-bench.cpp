// A refresh of 100 workspaces that each answer after 200 ms, over HTTP/1.1 (at most six connections
// to the origin, so about ⌈100/6⌉ rounds) and over HTTP/2 with TLS (one connection, every request
// multiplexed: about the single chain of two answers). The requests go through the engine as the
// client sends them: the workspace list, then every workspace at once, all under one stall watch.
#include <benchmark/benchmark.h>

#include <future>
#include <memory>

#include "bench/data/bench-bodies.h"
#include "testing/child-process.h"
#include "testing/temp-folder.h"
#include "widget/backend/http-engine.h"
#include "widget/backend/transfer-group.h"
#include "widget/backend/testing/test-tls.h"

namespace {

using namespace std::chrono_literals;

constexpr int workspaces = 100;
constexpr auto latency = 200ms;

// The list, then every workspace at once; false when anything failed.
bool refresh(HttpEngine& engine, const std::string& origin, const std::string& trust, int count) {
    auto watch = makeTransferWatch();
    auto request = [&](std::string path) {
        HttpRequest r;
        r.url = origin + path;
        r.trustedCertificatesFile = trust;
        r.watch = watch;
        return r;
    };
    auto list = performTransfer(engine, request("/api/workspaces"));
    if (!list || list->status != 200) return false;
    std::vector<std::future<HttpResult>> answers;
    for (int w = 0; w < count; ++w) {
        auto done = std::make_shared<std::promise<HttpResult>>();
        answers.push_back(done->get_future());
        startTransfer(engine, request("/api/cards/my?workspaceId=ws-" + std::to_string(w) + "&limit=50"),
                      [done](HttpResult result) { done->set_value(std::move(result)); });
    }
    bool ok = true;
    for (auto& answer : answers) {
        auto result = answer.get();
        ok = ok && result && result->status == 200;
    }
    return ok;
}

void overHttp1(benchmark::State& state) {
    HttpEngine engine;
    FakeBackend backend;
    auto ids = benchWorkspaceIds(workspaces);
    backend.setWorkspaces({200, workspacesBody(ids), latency});
    for (int w = 0; w < workspaces; ++w) backend.setTasks(ids[w], {200, benchTasksBody(w, 50), latency});
    for (auto _ : state)
        if (!refresh(engine, backend.origin(), "", int(state.range(0)))) state.SkipWithError("refresh failed");
    state.counters["connections"] = double(backend.server().connectionCount());
    state.counters["chain_ms"] = double(2 * latency.count());
}
// 1 = the single chain (list, then one workspace); 100 = the refresh.
BENCHMARK(overHttp1)->Arg(1)->Arg(100)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void overHttp2(benchmark::State& state) {
    HttpEngine engine;
    auto folder = makeTemporaryFolder("quelt-h2-bench");
    auto certificate = makeTestCertificate(folder);
    ChildCommand command;
    command.argv = {"node",
                    QUELT_H2_BACKEND,
                    certificate.keyFile,
                    certificate.certificateFile,
                    std::to_string(workspaces),
                    std::to_string(latency.count())};
    command.output = ChildStream::pipe;
    auto server = startChild(command);
    auto port = server ? readLineWithin(*server, 10s) : std::nullopt;
    if (!port) {
        state.SkipWithError("node's HTTP/2 server did not start");
        return;
    }
    std::string origin = "https://127.0.0.1:" + *port;
    for (auto _ : state)
        if (!refresh(engine, origin, certificate.certificateFile, int(state.range(0))))
            state.SkipWithError("refresh failed");
    HttpRequest sessions;
    sessions.url = origin + "/sessions";
    sessions.trustedCertificatesFile = certificate.certificateFile;
    auto opened = performTransfer(engine, sessions);
    state.counters["connections"] = opened ? std::stod(opened->body) : -1;
    state.counters["chain_ms"] = double(2 * latency.count());
    stopChild(*server);
    std::filesystem::remove_all(folder);
}
BENCHMARK(overHttp2)->Arg(1)->Arg(100)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
