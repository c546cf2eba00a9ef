// The audio server's CPU time beside one capturer at a time, and the capturer's own CPU time per
// minute of audio: nobody (the server alone), parec at its default latency, parec at 10 ms (what
// soundtap used to ask for), and soundtap, each on the monitor of a silent null sink.
//
// Usage: soundtap-server-bench [pulseaudio|pipewire, default pulseaudio] [seconds per row, default 60]

#include <array>
#include <chrono>
#include <thread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/audio-server.h"
#include "testing/child-process.h"
#include "testing/process-stats.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string sinkName = "bench";
constexpr double bytesPerSecond = 48000.0 * 2 * 4;

struct Row {
    std::string name;
    std::vector<std::string> argv;  // empty: nobody records
    bool stopsAtInputEnd = false;   // soundtap; parec stops at SIGINT
};

struct Measured {
    double serverSeconds = 0;
    double clientSeconds = 0;
    double audioSeconds = 0;
};

// Reads the capturer's output for the span, counting bytes.
std::size_t drain(ChildProcess& capturer, Clock::duration span) {
    std::array<char, 65536> block;
    std::size_t bytes = 0;
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        pollfd entry{capturer.outputFd, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        const ssize_t got = read(capturer.outputFd, block.data(), block.size());
        if (got <= 0) break;
        bytes += static_cast<std::size_t>(got);
    }
    return bytes;
}

Measured measure(const AudioServer& server, const Row& row, double seconds) {
    const auto span = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Measured measured;
    const double before = serverCpuSeconds(server);
    if (row.argv.empty()) {
        std::this_thread::sleep_for(span);
        measured.serverSeconds = serverCpuSeconds(server) - before;
        return measured;
    }
    ChildCommand command = audioClientCommand(server, row.argv);
    command.error = ChildStream::devNull;
    std::optional<ChildProcess> capturer = startChild(command);
    if (!capturer) {
        std::fprintf(stderr, "could not start %s\n", row.name.c_str());
        std::exit(1);
    }
    std::size_t bytes = drain(*capturer, span);
    measured.serverSeconds = serverCpuSeconds(server) - before;
    if (row.stopsAtInputEnd) {
        closeInput(*capturer);
    } else {
        kill(capturer->pid, SIGINT);
    }
    bytes += readAllWithin(capturer->outputFd, 5s).size();
    if (const std::optional<ChildExit> end = waitExitWithin(*capturer, 10s)) measured.clientSeconds = end->cpuSeconds;
    stopChild(*capturer);
    measured.audioSeconds = static_cast<double>(bytes) / bytesPerSecond;
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<AudioServerKind> kind = audioServerKindNamed(argc > 1 ? argv[1] : "pulseaudio");
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    if (!kind) {
        std::fprintf(stderr, "usage: %s [pulseaudio|pipewire] [seconds per row]\n", argv[0]);
        return 2;
    }
    std::optional<AudioServer> started = startServerWithSink(*kind, sinkName);
    if (!started) return 1;
    AudioServer& server = *started;
    std::this_thread::sleep_for(2s);  // let start-up work settle out of the first row

    const std::string monitor = "--device=" + sinkName + ".monitor";
    const std::vector<Row> rows{
        {"nobody records", {}, false},
        {"parec", {"parec", "--format=float32le", "--rate=48000", "--channels=2", monitor}, false},
        {"parec --latency-msec=10",
         {"parec", "--latency-msec=10", "--format=float32le", "--rate=48000", "--channels=2", monitor},
         false},
        {"soundtap", {SOUNDTAP_PATH}, true},
    };
    std::printf("%s, silent null sink, %.0f s per row, one capturer at a time\n", audioServerName(*kind), seconds);
    std::printf("%-26s %14s %10s %10s %16s\n", "capturer", "server CPU ms", "audio s", "CPU ms", "CPU ms / min");
    for (const Row& row : rows) {
        const Measured m = measure(server, row, seconds);
        const double perMinute = m.audioSeconds > 0 ? m.clientSeconds * 1000.0 * 60.0 / m.audioSeconds : 0.0;
        std::printf("%-26s %14.0f %10.2f %10.1f %16.1f\n", row.name.c_str(), m.serverSeconds * 1000.0, m.audioSeconds,
                    m.clientSeconds * 1000.0, perMinute);
        std::fflush(stdout);
    }
    removeAudioServer(server);
    return 0;
}
