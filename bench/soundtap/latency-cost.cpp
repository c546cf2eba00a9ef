// What a capturer's latency request costs the audio graph, beside a player that chose its own
// period: a private server with a null sink, a player (pacat, 200 ms of buffer, silence), and one
// capturer at a time on the sink's monitor: nobody, soundtap, parec at its default, parec at
// soundtap's 100 ms, and on PipeWire pw-record (its default, 100 ms). Per row: the server's CPU
// time per minute, the player's and the capturer's wake-ups per second, the graph's period, and
// the delay from a played click (a cached sample, started with pactl) to the capturer's output.
//
// Usage: soundtap-latency-bench [pulseaudio|pipewire, default pulseaudio] [seconds per row, default 30]

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testing/audio-server.h"
#include "testing/child-process.h"
#include "testing/process-stats.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string sinkName = "bench";
constexpr auto clickInterval = 2s;
constexpr auto referenceClicks = 16s;  // the span of clicks timed against the 5 ms recorder

struct Row {
    std::string name;
    std::vector<std::string> argv;  // empty: nobody records
    bool stopsAtInputEnd = false;   // soundtap; the others stop at SIGINT
};

struct Measured {
    double serverCpuMsPerMinute = 0;
    double playerWakeupsPerSecond = 0;
    double capturerWakeupsPerSecond = 0;
    double periodMs = 0;
    std::vector<double> delaysMs;           // click started to the capturer's output
    std::vector<double> behindReferenceMs;  // the capturer's arrival after a 5 ms recorder's
};

// An output as it arrives: float32 samples (every capturer here writes whole frames; alignment
// to a sample is all the click search needs).
struct OutputWatch {
    int fd = -1;
    std::string pending;                         // bytes of a sample not complete yet
    std::optional<Clock::time_point> loudSince;  // when a sample above the click threshold arrived
};

// Reads what the output has (poll said so) and notes when the first loud sample came.
void readAvailable(OutputWatch& watch) {
    std::array<char, 65536> block;
    const ssize_t got = read(watch.fd, block.data(), block.size());
    if (got <= 0) return;
    watch.pending.append(block.data(), static_cast<std::size_t>(got));
    const std::size_t whole = watch.pending.size() / 4 * 4;
    for (std::size_t at = 0; at < whole && !watch.loudSince; at += 4) {
        float sample = 0;
        std::memcpy(&sample, watch.pending.data() + at, sizeof sample);
        if (std::fabs(sample) > 0.1f) watch.loudSince = Clock::now();
    }
    watch.pending.erase(0, whole);
}

// Reads the outputs until the time, or until each has been loud when `untilLoud`.
void readOutputs(std::vector<OutputWatch>& watches, Clock::time_point until, bool untilLoud) {
    if (watches.empty()) return std::this_thread::sleep_until(until);
    while (Clock::now() < until) {
        if (untilLoud && std::all_of(watches.begin(), watches.end(), [](const OutputWatch& w) { return w.loudSince; }))
            return;
        std::vector<pollfd> entries;
        for (const OutputWatch& watch : watches) entries.push_back(pollfd{watch.fd, POLLIN, 0});
        if (poll(entries.data(), entries.size(), 5) <= 0) continue;
        for (std::size_t i = 0; i < watches.size(); ++i) {
            if (entries[i].revents != 0) readAvailable(watches[i]);
        }
    }
}

// Makes a click of a quarter second (1 kHz, half scale) the server's sample "click": PulseAudio leaves a hole of
// up to a fragment in a monitor recording where a new sound begins, and a short click could fall into it.
bool uploadClick(const AudioServer& server) {
    const std::string file = (server.home / "click.wav").string();
    const ChildResult made =
        runChild(audioClientCommand(server, {"sox", "-n", "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32",
                                             file, "synth", "0.25", "sine", "1000", "vol", "0.5"}),
                 20s);
    return made.exitStatus == 0 && runPactl(server, {"upload-sample", file, "click"}) == 0;
}

// Per click, how long after it was started each output showed it (absent: not within a second).
using ClickArrivals = std::vector<std::vector<std::optional<double>>>;

// Reads the outputs for the span, playing a click every clickInterval and timing its arrival on
// each. Without outputs the clicks are played all the same: they cost the server alike in every row.
ClickArrivals readAndClick(const AudioServer& server, const std::vector<int>& outputs, Clock::duration span) {
    ClickArrivals arrivals;
    std::vector<OutputWatch> watches;
    for (int fd : outputs) watches.push_back(OutputWatch{fd, {}, {}});
    const auto end = Clock::now() + span;
    while (Clock::now() + clickInterval < end) {
        // Quiet first: what was played before is out of the outputs.
        readOutputs(watches, Clock::now() + clickInterval / 2, false);
        for (OutputWatch& watch : watches) watch.loudSince.reset();
        const auto played = Clock::now();
        if (runPactl(server, {"play-sample", "click", sinkName}) != 0) break;
        readOutputs(watches, played + clickInterval / 2, true);
        std::vector<std::optional<double>> click;
        for (const OutputWatch& watch : watches) {
            if (watch.loudSince) {
                click.push_back(std::chrono::duration<double, std::milli>(*watch.loudSince - played).count());
            } else {
                click.push_back(std::nullopt);
            }
        }
        arrivals.push_back(std::move(click));
    }
    readOutputs(watches, end, false);
    return arrivals;
}

// With a recorder of 5 ms beside it (which shortens the graph's period while it runs, so this
// comes after the row's other figures): how much later than that recorder the capturer shows
// each click. The click's way through the server is the same for both.
std::vector<double> behindReference(const AudioServer& server, ChildProcess& capturer) {
    ChildCommand command =
        audioClientCommand(server, {"parec", "--latency-msec=5", "--format=float32le", "--rate=48000", "--channels=2",
                                    "--device=" + sinkName + ".monitor"});
    command.error = ChildStream::devNull;
    std::optional<ChildProcess> reference = startChild(command);
    if (!reference) return {};
    std::string first;
    readUntil(
        reference->outputFd, first, [](const std::string& text) { return !text.empty(); }, 15s);
    std::vector<double> behind;
    for (const auto& click : readAndClick(server, {capturer.outputFd, reference->outputFd}, referenceClicks)) {
        if (click[0] && click[1]) behind.push_back(*click[0] - *click[1]);
    }
    kill(reference->pid, SIGINT);
    (void)readAllWithin(reference->outputFd, 5s);
    (void)waitExitWithin(*reference, 10s);
    stopChild(*reference);
    return behind;
}

Measured measure(const AudioServer& server, pid_t player, const Row& row, double seconds) {
    Measured measured;
    std::optional<ChildProcess> capturer;
    if (!row.argv.empty()) {
        ChildCommand command = audioClientCommand(server, row.argv);
        command.error = ChildStream::devNull;
        capturer = startChild(command);
        if (!capturer) {
            std::fprintf(stderr, "could not start %s\n", row.name.c_str());
            std::exit(1);
        }
        std::string first;
        readUntil(
            capturer->outputFd, first, [](const std::string& text) { return !text.empty(); }, 15s);
    }
    const auto from = Clock::now();
    const double serverBefore = serverCpuSeconds(server);
    const long playerBefore = processWakeups(player);
    const long capturerBefore = capturer ? processWakeups(capturer->pid) : 0;
    const auto span = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (const auto& click :
         readAndClick(server, capturer ? std::vector{capturer->outputFd} : std::vector<int>{}, span)) {
        if (!click.empty() && click[0]) measured.delaysMs.push_back(*click[0]);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - from).count();
    measured.serverCpuMsPerMinute = (serverCpuSeconds(server) - serverBefore) * 1000.0 * 60.0 / elapsed;
    measured.playerWakeupsPerSecond = static_cast<double>(processWakeups(player) - playerBefore) / elapsed;
    if (capturer) {
        measured.capturerWakeupsPerSecond =
            static_cast<double>(processWakeups(capturer->pid) - capturerBefore) / elapsed;
    }
    measured.periodMs = graphPeriodSeconds(server).value_or(0.0) * 1000.0;
    if (capturer) measured.behindReferenceMs = behindReference(server, *capturer);
    if (capturer) {
        if (row.stopsAtInputEnd) {
            closeInput(*capturer);
        } else {
            kill(capturer->pid, SIGINT);
        }
        (void)readAllWithin(capturer->outputFd, 5s);
        (void)waitExitWithin(*capturer, 10s);
        stopChild(*capturer);
    }
    return measured;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// "median / slowest" of the figures, or "-" without any.
std::string medianAndSlowest(const std::vector<double>& values) {
    if (values.empty()) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f / %.0f", median(values), *std::max_element(values.begin(), values.end()));
    return text;
}

void printRow(const Row& row, const Measured& m) {
    std::printf("%-26s %12.0f %10.1f %10.1f %10.1f %8zu %14s %14s\n", row.name.c_str(), m.serverCpuMsPerMinute,
                m.playerWakeupsPerSecond, m.capturerWakeupsPerSecond, m.periodMs, m.delaysMs.size(),
                medianAndSlowest(m.delaysMs).c_str(), medianAndSlowest(m.behindReferenceMs).c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<AudioServerKind> kind = audioServerKindNamed(argc > 1 ? argv[1] : "pulseaudio");
    const double seconds = argc > 2 ? std::atof(argv[2]) : 30.0;
    if (!kind || seconds < 5) {
        std::fprintf(stderr, "usage: %s [pulseaudio|pipewire] [seconds per row, at least 5]\n", argv[0]);
        return 2;
    }
    std::optional<AudioServer> started = startServerWithSink(*kind, sinkName);
    if (!started) return 1;
    AudioServer& server = *started;
    if (!uploadClick(server)) {
        std::fprintf(stderr, "the click could not be made\n");
        return 1;
    }
    // Silence with 200 ms of buffer, as a desktop player keeps; exec, so that its pid is pacat's.
    ChildCommand playing = audioClientCommand(
        server, {"/bin/sh", "-c",
                 "exec pacat --latency-msec=200 --format=s16le --rate=48000 --channels=2 --device=" + sinkName +
                     " < /dev/zero"});
    playing.input = playing.output = playing.error = ChildStream::devNull;
    std::optional<ChildProcess> player = startChild(playing);
    if (!player) return 1;
    std::this_thread::sleep_for(2s);  // let start-up work settle out of the first row

    const std::string monitor = "--device=" + sinkName + ".monitor";
    std::vector<Row> rows{
        {"nobody records", {}, false},
        {"soundtap", {SOUNDTAP_PATH}, true},
        {"parec", {"parec", "--format=float32le", "--rate=48000", "--channels=2", monitor}, false},
        {"parec --latency-msec=100",
         {"parec", "--latency-msec=100", "--format=float32le", "--rate=48000", "--channels=2", monitor},
         false},
    };
    if (*kind == AudioServerKind::pipeWire) {
        rows.push_back({"pw-record",
                        {"pw-record", "-P", "{ stream.capture.sink=true }", "--target", sinkName, "--format", "f32",
                         "--rate", "48000", "--channels", "2", "-"},
                        false});
    }
    std::printf("%s, player pacat --latency-msec=200 (silence), a click every %lld s, %.0f s per row\n",
                audioServerName(*kind), static_cast<long long>(clickInterval.count()), seconds);
    std::printf("%-26s %12s %10s %10s %10s %8s %14s %14s\n", "capturer", "server ms/min", "player/s", "capt./s",
                "period ms", "clicks", "delay med/max", "behind 5 ms");
    for (const Row& row : rows) printRow(row, measure(server, player->pid, row, seconds));
    stopChild(*player);
    removeAudioServer(server);
    return 0;
}
