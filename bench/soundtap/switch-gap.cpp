// soundtap when the default output changes: how much audio is lost or doubled at each move, and
// how much silence stands in for it. A private server (PulseAudio or PipeWire) with two null
// outputs; a player plays a slow ramp (each sample's value tells its place in the recording) to
// the default, and the default moves between the two outputs every 1.5 s, the player with it, as
// when the user picks other headphones. Usage:
//   soundtap-switch-bench [pulseaudio|pipewire] [moves=10] [player latency ms, default: paplay's own]
//
// "lost" is the stretch of the ramp missing from soundtap's output at a move (negative: played
// twice), "silence" the output that carried neither output's sound in its place; both in ms.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/audio-server.h"
#include "testing/child-process.h"

namespace {

using namespace std::chrono_literals;

constexpr double rate = 48000;
constexpr float rampLow = 0.1f;
constexpr float rampHigh = 0.9f;
const std::string outputs[2] = {"quelt_a", "quelt_b"};

// A stereo float WAV whose samples rise evenly from rampLow to rampHigh.
bool writeRamp(const std::filesystem::path& path, std::size_t frames) {
    std::ofstream file(path, std::ios::binary);
    const auto put32 = [&](std::uint32_t value) { file.write(reinterpret_cast<const char*>(&value), 4); };
    const auto put16 = [&](std::uint16_t value) { file.write(reinterpret_cast<const char*>(&value), 2); };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * 8);
    file.write("RIFF", 4);
    put32(36 + dataBytes);
    file.write("WAVEfmt ", 8);
    put32(16);
    put16(3);  // IEEE float
    put16(2);
    put32(48000);
    put32(48000 * 8);
    put16(8);
    put16(32);
    file.write("data", 4);
    put32(dataBytes);
    for (std::size_t i = 0; i < frames; ++i) {
        const float value = rampLow + (rampHigh - rampLow) * static_cast<float>(static_cast<double>(i) / (frames - 1));
        file.write(reinterpret_cast<const char*>(&value), 4);
        file.write(reinterpret_cast<const char*>(&value), 4);
    }
    return file.good();
}

// The player's stream index, from `pactl list short sink-inputs` (the only stream playing).
std::optional<std::string> playerStream(const AudioServer& server, std::string* sinkIndex = nullptr) {
    std::string inputs;
    if (runPactl(server, {"list", "short", "sink-inputs"}, &inputs) != 0 || inputs.empty()) return std::nullopt;
    const auto tab = inputs.find('\t');
    if (sinkIndex) *sinkIndex = inputs.substr(tab + 1, inputs.find('\t', tab + 1) - tab - 1);
    return inputs.substr(0, tab);
}

std::string sinkIndexOf(const AudioServer& server, const std::string& name) {
    std::string sinks;
    if (runPactl(server, {"list", "short", "sinks"}, &sinks) != 0) return {};
    const auto at = sinks.find("\t" + name + "\t");
    if (at == std::string::npos) return {};
    const auto lineStart = sinks.rfind('\n', at);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    return sinks.substr(from, at - from);
}

// Makes `name` the default, and moves the player there unless the server did.
void moveDefault(const AudioServer& server, const std::string& name) {
    (void)runPactl(server, {"set-default-sink", name});
    std::string on;
    const auto player = playerStream(server, &on);
    if (player && on != sinkIndexOf(server, name)) (void)runPactl(server, {"move-sink-input", *player, name});
}

struct Seam {
    double lostMs;
    double silenceMs;
};

// The seams in the recorded ramp: places where the next ramp sample is not the next frame's.
std::vector<Seam> seams(const std::vector<float>& left, std::size_t rampFrames) {
    const double step = (rampHigh - rampLow) / static_cast<double>(rampFrames - 1);
    const auto position = [&](float value) { return (value - rampLow) / step; };
    const auto isRamp = [](float value) { return value > rampLow / 2; };
    std::vector<Seam> found;
    std::optional<std::size_t> last;  // the last ramp sample seen
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (!isRamp(left[i])) continue;
        if (last) {
            const double advance = position(left[i]) - position(left[*last]);
            const std::size_t between = i - *last - 1;
            if (between > 0 || std::fabs(advance - 1) > 0.5) {
                found.push_back(Seam{(advance - 1) / rate * 1000, static_cast<double>(between) / rate * 1000});
            }
        }
        last = i;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const auto kind = audioServerKindNamed(argc > 1 ? argv[1] : "pulseaudio");
    const int moves = argc > 2 ? std::atoi(argv[2]) : 10;
    if (!kind || moves < 1) {
        std::fprintf(stderr, "usage: soundtap-switch-bench [pulseaudio|pipewire] [moves] [player latency ms]\n");
        return 2;
    }
    AudioServer server = makeAudioServerFolder(*kind);
    if (const auto started = startAudioServer(server); !started) {
        std::fprintf(stderr, "the private server did not come up: %s\n", started.error().c_str());
        return 1;
    }
    const std::size_t rampFrames = static_cast<std::size_t>((3.0 + 1.5 * moves + 2.0) * rate);
    const auto ramp = server.home / "ramp.wav";
    // Float outputs, so that the ramp passes unchanged (16-bit ones would make steps of it).
    for (const std::string& output : outputs) {
        if (runPactl(server, {"load-module", "module-null-sink", "sink_name=" + output, "rate=48000",
                              "format=float32le", "channels=2"}) != 0) {
            std::fprintf(stderr, "could not load the output %s\n", output.c_str());
            removeAudioServer(server);
            return 1;
        }
    }
    moveDefault(server, outputs[0]);
    if (!writeRamp(ramp, rampFrames)) {
        std::fprintf(stderr, "could not write the ramp\n");
        removeAudioServer(server);
        return 1;
    }

    auto soundtap = spawnChild(audioClientCommand(server, {SOUNDTAP_PATH}));
    std::string started;
    if (!soundtap ||
        !readUntil(
            soundtap->errorFd, started, [](const std::string& text) { return text.ends_with('\n'); }, 20s)) {
        std::fprintf(stderr, "soundtap did not start: %s\n", soundtap ? started.c_str() : soundtap.error().c_str());
        removeAudioServer(server);
        return 1;
    }
    std::string pcm;
    std::thread reader{[&] {
        const auto begun = std::chrono::steady_clock::now();
        std::size_t reported = 0;
        readUntil(
            soundtap->outputFd, pcm,
            [&](const std::string& text) {
                if (std::getenv("SWITCH_BENCH_TRACE") && text.size() >= reported + 48000 * 8 / 2) {
                    reported = text.size();
                    std::fprintf(stderr, "%.2f s: %.2f s read\n",
                                 std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(),
                                 static_cast<double>(text.size()) / 8 / rate);
                }
                return false;
            },
            std::chrono::seconds(60 + 2 * moves));
    }};

    ChildCommand play = audioClientCommand(server, {"paplay", ramp.string()});
    if (argc > 3) play.argv.push_back(std::string{"--latency-msec="} + argv[3]);
    play.input = play.output = play.error = ChildStream::devNull;
    auto player = spawnChild(play);
    std::this_thread::sleep_for(3s);  // the ramp runs steadily before the first move
    for (int move = 0; move < moves; ++move) {
        moveDefault(server, outputs[(move + 1) % 2]);
        if (std::getenv("SWITCH_BENCH_TRACE")) {
            std::string streams;
            (void)runPactl(server, {"list", "short", "sink-inputs"}, &streams);
            std::string recording;
            (void)runPactl(server, {"list", "short", "source-outputs"}, &recording);
            std::fprintf(stderr, "move %d: playing %srecording %s", move, streams.c_str(), recording.c_str());
        }
        std::this_thread::sleep_for(1500ms);
    }
    if (player) (void)waitExitWithin(*player, 10s);
    closeInput(*soundtap);
    reader.join();
    (void)waitExitWithin(*soundtap, 10s);
    removeAudioServer(server);

    std::vector<float> left(pcm.size() / 8);
    for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], pcm.data() + i * 8, sizeof(float));
    const std::vector<Seam> found = seams(left, rampFrames);
    const auto ramped = std::count_if(left.begin(), left.end(), [](float value) { return value > rampLow / 2; });
    std::printf(
        "%s, %d moves of the default output; %.1f s recorded, %.1f s of it the ramp (played: %.1f s); "
        "%zu seams in the ramp\n",
        audioServerName(*kind), moves, static_cast<double>(left.size()) / rate, static_cast<double>(ramped) / rate,
        static_cast<double>(rampFrames) / rate, found.size());
    std::printf("%10s %10s\n", "lost ms", "silence ms");
    for (const Seam& seam : found) std::printf("%10.1f %10.1f\n", seam.lostMs, seam.silenceMs);
    if (!found.empty()) {
        std::vector<double> lost;
        for (const Seam& seam : found) lost.push_back(std::fabs(seam.lostMs));
        std::sort(lost.begin(), lost.end());
        std::printf("lost or doubled: median %.1f ms, max %.1f ms\n", lost[lost.size() / 2], lost.back());
    }
    return 0;
}
