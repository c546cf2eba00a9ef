// soundtap as a whole, against a private audio server (PulseAudio or PipeWire) with a tone playing:
//  1. how soon the first PCM bytes follow the start line (repeated runs);
//  2. CPU time per minute of captured audio, side by side with parec on the same monitor in the
//     same run (parec as is, and parec asking for 10 ms fragments, as soundtap once did).
// Usage: soundtap-capture-bench [seconds per round, default 60] [latency runs, default 20]
//                               [rounds, default 3] [pulseaudio|pipewire, default pulseaudio]
// CPU time is noisy on a shared machine: compare the rounds, not one figure.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testing/audio-server.h"
#include "testing/child-process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string sinkName = "bench";
constexpr double bytesPerSecond = 48000.0 * 2 * 4;

double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

struct LatencyRun {
    double startLineMs = -1;   // from spawning to the start line
    double firstBytesMs = -1;  // from the start line to the first PCM bytes
};

// parec has no start line: from spawning to its first bytes, as the baseline for the whole start.
double parecFirstBytesMs(const AudioServer& server) {
    const auto spawned = Clock::now();
    ChildCommand setup = audioClientCommand(server, {"parec", "--latency-msec=10", "--format=float32le", "--rate=48000",
                                                     "--channels=2", "--device=" + sinkName + ".monitor"});
    setup.error = ChildStream::devNull;
    auto parec = startChild(setup);
    if (!parec) return -1;
    std::string pcm;
    const bool got = readUntil(
        parec->outputFd, pcm, [](const std::string& text) { return !text.empty(); }, 10s);
    const double elapsed = milliseconds(Clock::now() - spawned);
    stopChild(*parec);
    return got ? elapsed : -1;
}

std::optional<LatencyRun> measureLatency(const AudioServer& server) {
    const auto spawned = Clock::now();
    auto soundtap = startChild(audioClientCommand(server, {SOUNDTAP_PATH}));
    if (!soundtap) return std::nullopt;
    std::string errorText;
    std::string pcm;
    LatencyRun run;
    if (readUntil(
            soundtap->errorFd, errorText,
            [](const std::string& text) { return text.find("capture started\n") != std::string::npos; }, 10s)) {
        const auto started = Clock::now();
        run.startLineMs = milliseconds(started - spawned);
        if (readUntil(
                soundtap->outputFd, pcm, [](const std::string& text) { return !text.empty(); }, 10s)) {
            run.firstBytesMs = milliseconds(Clock::now() - started);
        }
    }
    closeInput(*soundtap);
    // Drained and given time to end on its own; stopChild ends it otherwise.
    (void)readAllWithin(soundtap->outputFd, 5s);
    (void)waitExitWithin(*soundtap, 5s);
    stopChild(*soundtap);
    return run;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[rank];
}

struct Capturer {
    std::string name;
    std::vector<std::string> arguments;
    ChildProcess process;
    std::size_t bytes = 0;
    bool running = true;
    ChildExit end;
};

// Reads every capturer's output until the time is up.
void drain(std::vector<Capturer>& capturers, Clock::duration span) {
    const auto until = Clock::now() + span;
    std::vector<char> block(1 << 16);
    while (Clock::now() < until) {
        std::vector<pollfd> entries;
        for (auto& capturer : capturers) entries.push_back(pollfd{capturer.process.outputFd, POLLIN, 0});
        if (poll(entries.data(), entries.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < capturers.size(); ++i) {
            if (!(entries[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t got = read(entries[i].fd, block.data(), block.size());
            if (got > 0) capturers[i].bytes += static_cast<std::size_t>(got);
        }
    }
}

// The soundtap-to-parec ratio of one round.
double measureCpu(const AudioServer& server, double seconds) {
    const std::string monitor = "--device=" + sinkName + ".monitor";
    std::vector<Capturer> capturers;
    capturers.push_back({"soundtap", {SOUNDTAP_PATH}, {}, 0, true, {}});
    capturers.push_back(
        {"parec", {"parec", "--format=float32le", "--rate=48000", "--channels=2", monitor}, {}, 0, true, {}});
    capturers.push_back({"parec --latency-msec=10",
                         {"parec", "--latency-msec=10", "--format=float32le", "--rate=48000", "--channels=2", monitor},
                         {},
                         0,
                         true,
                         {}});
    for (auto& capturer : capturers) {
        ChildCommand setup = audioClientCommand(server, capturer.arguments);
        setup.error = ChildStream::devNull;
        auto child = startChild(setup);
        if (!child) {
            std::fprintf(stderr, "could not start %s\n", capturer.name.c_str());
            std::exit(1);
        }
        capturer.process = std::move(*child);
    }
    drain(capturers, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));

    closeInput(capturers[0].process);
    for (std::size_t i = 1; i < capturers.size(); ++i) kill(capturers[i].process.pid, SIGINT);
    for (auto& capturer : capturers) {
        capturer.bytes += readAllWithin(capturer.process.outputFd, 5s).size();
        if (auto end = waitExitWithin(capturer.process, 10s)) capturer.end = *end;
        stopChild(capturer.process);
    }

    std::printf("\nCPU per minute of captured audio (%.0f s, all three on the same monitor at once)\n", seconds);
    std::printf("%-26s %12s %10s %14s %10s\n", "capturer", "audio s", "CPU ms", "CPU ms / min", "vs parec");
    const auto perMinute = [](const Capturer& capturer) {
        const double audio = static_cast<double>(capturer.bytes) / bytesPerSecond;
        return audio > 0 ? capturer.end.cpuSeconds * 1000.0 * 60.0 / audio : 0.0;
    };
    const double parecPerMinute = perMinute(capturers[1]);
    for (const auto& capturer : capturers) {
        std::printf("%-26s %12.2f %10.1f %14.1f %9.2fx\n", capturer.name.c_str(),
                    static_cast<double>(capturer.bytes) / bytesPerSecond, capturer.end.cpuSeconds * 1000.0,
                    perMinute(capturer), parecPerMinute > 0 ? perMinute(capturer) / parecPerMinute : 0.0);
    }
    return parecPerMinute > 0 ? perMinute(capturers[0]) / parecPerMinute : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int latencyRuns = argc > 2 ? std::atoi(argv[2]) : 20;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::optional<AudioServerKind> kind = audioServerKindNamed(argc > 4 ? argv[4] : "pulseaudio");
    if (!kind) {
        std::fprintf(stderr, "the server is pulseaudio or pipewire\n");
        return 2;
    }
    std::optional<AudioServer> started = startServerWithSink(*kind, sinkName);
    if (!started) return 1;
    AudioServer& server = *started;
    std::printf("%s\n", audioServerName(*kind));
    auto player = playTone(server, sinkName, 440.0, 1000.0, seconds * rounds + latencyRuns * 3.0 + 30.0);
    std::this_thread::sleep_for(1500ms);
    // The first capture after the player starts waits ~400 ms for the sink to leave its idle
    // latency, whoever the client is; one discarded capture takes that out of the figures.
    parecFirstBytesMs(server);

    std::vector<double> startLines;
    std::vector<double> firstBytes;
    std::vector<double> wholeStarts;
    std::vector<double> parecStarts;
    for (int i = 0; i < latencyRuns; ++i) {
        const auto run = measureLatency(server);
        if (!run || run->firstBytesMs < 0) {
            std::fprintf(stderr, "run %d: no PCM\n", i);
            continue;
        }
        startLines.push_back(run->startLineMs);
        firstBytes.push_back(run->firstBytesMs);
        wholeStarts.push_back(run->startLineMs + run->firstBytesMs);
        const double parec = parecFirstBytesMs(server);
        if (parec >= 0) parecStarts.push_back(parec);
    }
    const auto summary = [](const char* what, const std::vector<double>& values) {
        if (values.empty()) return;
        std::printf("  %-44s median %6.1f  p95 %6.1f  max %6.1f ms\n", what, percentile(values, 0.5),
                    percentile(values, 0.95), *std::max_element(values.begin(), values.end()));
    };
    std::printf("Start-up with a tone playing (%zu runs)\n", firstBytes.size());
    summary("soundtap: start line -> first PCM bytes", firstBytes);
    summary("soundtap: spawn -> start line", startLines);
    summary("soundtap: spawn -> first PCM bytes", wholeStarts);
    summary("parec --latency-msec=10: spawn -> first bytes", parecStarts);

    std::vector<double> ratios;
    for (int round = 0; seconds > 0 && round < rounds; ++round) ratios.push_back(measureCpu(server, seconds));
    if (!ratios.empty()) {
        std::printf("\nsoundtap / parec per round:");
        for (double ratio : ratios) std::printf(" %.2fx", ratio);
        std::printf("  (median %.2fx)\n", percentile(ratios, 0.5));
    }

    if (player) stopChild(*player);
    removeAudioServer(server);
    return 0;
}
