// CPU time of one earwatch scan against a private PulseAudio server
// with 0, 10 and 100 recording streams: keeping one connection between scans, and connecting anew
// for every scan. The server's own CPU time per scan is reported as a counter (its main thread,
// minus what it spends while nobody scans).

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "earwatch/mic-scan.h"
#include "earwatch/pulse-snapshot.h"
#include "testing/audio-server.h"

namespace {

struct BenchServer {
    AudioServer server;
    std::optional<ChildProcess> recorders;  // one process holding all recording streams
    std::size_t recording = 0;
};

// One server for all benchmarks and main. main must start it before the benchmarks run.
BenchServer& benchServer() {
    static BenchServer instance;
    return instance;
}

// CPU time of the server's main thread in nanoseconds.
std::int64_t serverMainThreadNanoseconds() {
    // The first number in schedstat is the time spent on the CPU, in nanoseconds. If the file
    // cannot be read, the result stays 0.
    std::ifstream stat("/proc/" + std::to_string(benchServer().server.process.pid) + "/schedstat");
    std::int64_t nanoseconds = 0;
    stat >> nanoseconds;
    return nanoseconds;
}

// Uses a link of its own, so polling with it leaves the link being measured untouched.
std::size_t scannedUsers() {
    PulseLink link;
    return currentMicUsers(readRecordingSnapshot(link, std::chrono::seconds(2))).size();
}

// Closing the input already tells the recorder program to leave, and the signal follows. Clearing
// the optional makes a second call harmless, as happens at the end of main after scanAbsentServer.
void stopRecorders() {
    BenchServer& bench = benchServer();
    if (bench.recorders) {
        closeInput(*bench.recorders);
        closeOutput(*bench.recorders);
        stopChild(*bench.recorders, SIGTERM);
        bench.recorders.reset();
    }
    bench.recording = 0;
}

// The library may call a benchmark several times to settle its iteration count, and the first
// check lets those calls reuse the running process. A different count replaces the process instead
// of adding streams to it.
bool ensureRecorders(std::size_t count) {
    BenchServer& bench = benchServer();
    if (bench.recorders && bench.recording == count) return true;
    stopRecorders();
    if (count > 0) {
        ChildCommand command =
            audioClientCommand(bench.server, {MANY_RECORDERS_PATH, std::to_string(count), *bench.server.sourceName});
        command.error = ChildStream::devNull;
        bench.recorders = startChild(command);
        if (!bench.recorders || readLineWithin(*bench.recorders, std::chrono::seconds(20)) != "ready") return false;
        // Set only after "ready", so a process that failed to start is not taken for `count`
        // recorders by a later call.
        bench.recording = count;
    }
    // The scan itself decides when the state is right, both for recorders appearing and for old
    // ones going away. 200 tries with 50 ms between them allow at least 10 s.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (scannedUsers() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The sleep lasts one second, so the difference is directly a rate per second.
double idleServerNanosecondsPerSecond() {
    const std::int64_t before = serverMainThreadNanoseconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return double(serverMainThreadNanoseconds() - before);
}

// `scan` performs one scan and returns the number of users it saw.
template <class Scan>
void measure(benchmark::State& state, Scan scan) {
    if (!ensureRecorders(static_cast<std::size_t>(state.range(0)))) {
        state.SkipWithError("recorders did not show up");
        return;
    }
    const double idleRate = idleServerNanosecondsPerSecond();
    // Both starting points are taken after the idle second, so that it counts in neither the
    // duration nor the server's time.
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t serverBefore = serverMainThreadNanoseconds();
    std::size_t users = 0;
    for (auto _ : state) {
        users = scan();
        benchmark::DoNotOptimize(users);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The idle share is subtracted for the time the loop took. If the server used 50 ms over 2 s
    // and idles at 5 ms per second, 40 ms remain, which over 1000 scans is 40 µs each.
    const double serverNanoseconds = double(serverMainThreadNanoseconds() - serverBefore) - idleRate * seconds;
    state.counters["users"] = double(users);
    state.counters["server_cpu_us"] = serverNanoseconds / 1000.0 / double(state.iterations());
    // Only the last scan's count is compared. A wrong one marks the row as failed, since its time
    // would belong to another load.
    if (users != static_cast<std::size_t>(state.range(0))) state.SkipWithError("scan saw the wrong number of users");
}

void scanKeepingTheConnection(benchmark::State& state) {
    PulseLink link;
    measure(state, [&] { return currentMicUsers(readRecordingSnapshot(link)).size(); });
}

void scanConnectingEachTime(benchmark::State& state) {
    measure(state, [] {
        // The link is made and destroyed within the call, so its setup and its closing are both
        // timed.
        PulseLink link;
        return currentMicUsers(readRecordingSnapshot(link)).size();
    });
}

// Runs last: it stops the server for good.
void scanAbsentServer(benchmark::State& state) {
    // The recorders go first, while the server they are connected to is still there.
    stopRecorders();
    stopAudioServer(benchServer().server);
    PulseLink link;
    for (auto _ : state) {
        benchmark::DoNotOptimize(currentMicUsers(readRecordingSnapshot(link)).size());
    }
}

}  // namespace

// The argument is the number of recording streams, which measure reads as state.range(0). Rows
// with equal counts in the two benchmarks can be compared directly.
BENCHMARK(scanKeepingTheConnection)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(scanConnectingEachTime)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
// Benchmarks run in the order they are registered, so this has to stay below those that need the
// server.
BENCHMARK(scanAbsentServer)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv before anything else runs.
    benchmark::Initialize(&argc, argv);
    BenchServer& bench = benchServer();
    bench.server = makeAudioServerFolder();
    bench.server.sinkName = "earwatch_sink";
    bench.server.sourceName = "earwatch_mic";  // a monitor's recorders would not count as users
    bench.server.sharedMemory = false;
    if (const auto started = startAudioServer(bench.server); !started) {
        std::fprintf(stderr, "could not start a private audio server: %s\n", started.error().c_str());
        return 1;
    }
    // Every scan in this process talks to the private server.
    for (const auto& [name, value] : audioClientEnvironment(bench.server)) {
        // An entry without a value means the variable must be absent, so one inherited from the
        // caller's session is removed.
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // Must follow the environment changes, because the scans run in this process and find the
    // server through them.
    benchmark::RunSpecifiedBenchmarks();
    stopRecorders();
    removeAudioServer(bench.server);
    benchmark::Shutdown();
    return 0;
}
