// soundtap as the desktop shell runs it, against a private audio server per test: PulseAudio, and
// PipeWire with its pulse server.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>
#include <tuple>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/audio-server.h"
#include "testing/child-process.h"
#include "soundtap/testing/output-reader.h"
#include "soundtap/testing/tone-analysis.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::Each;
using ::testing::StartsWith;

constexpr std::string_view startLine = "soundtap: capture started\n";
// A server that cannot be reached is named as such (there is no screen-recording permission here).
constexpr std::string_view noServer = "soundtap: не удалось подключиться к звуковому серверу: ";
constexpr std::string_view streamStopped = "soundtap: поток остановлен: ";
const std::string sinkName = "soundtap_test";
constexpr double bytesPerSecond = 48000.0 * 2 * 4;
// The period of the graph in the tests that follow the default: PipeWire's default quantum, and on
// PulseAudio the reference recorder's fragment, which sets the sink's latency (soundtap sets none).
constexpr std::size_t periodFrames = 1024;

ChildCommand soundtapSetup(const AudioServer& server) { return audioClientCommand(server, {SOUNDTAP_PATH}); }

bool awaitStartLine(ChildProcess& soundtap, std::string& errorText) {
    return readUntil(
        soundtap.errorFd, errorText, [](const std::string& text) { return text.find(startLine) != std::string::npos; },
        20s);
}

bool hasLoneLine(const std::string& text, std::string_view prefix) {
    return text.starts_with(prefix) && text.size() > prefix.size() + 1 && text.ends_with('\n') &&
           text.find('\n') == text.size() - 1;
}

struct Reading {
    Clock::time_point at;
    std::size_t total;
};

// Reads the PCM for a while, noting how much had arrived when.
void readPcm(int handle, std::string& pcm, std::vector<Reading>& readings, Clock::duration span) {
    const auto deadline = Clock::now() + span;
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        readUntil(
            handle, pcm, [size = pcm.size()](const std::string& text) { return text.size() > size; },
            std::min<std::chrono::milliseconds>(left, 100ms));
        readings.push_back(Reading{Clock::now(), pcm.size()});
    }
}

const auto bothServers = testing::Values(AudioServerKind::pulseAudio, AudioServerKind::pipeWire);

// A private server of the kind the parameter names, with the test's null sink as the default device.
template <class Param>
class SoundtapOnServer : public testing::TestWithParam<Param> {
protected:
    virtual AudioServerKind kind() const = 0;

    void SetUp() override {
        server = makeAudioServerFolder(kind());
        server.sinkName = sinkName;
        const auto started = startAudioServer(server);
        ASSERT_TRUE(started) << started.error();
    }
    void TearDown() override {
        if (soundtap) stopChild(*soundtap);
        if (player) stopChild(*player);
        removeAudioServer(server);
    }
    void launch(const ChildCommand& setup) {
        auto started = spawnChild(setup);
        ASSERT_TRUE(started) << started.error();
        soundtap = std::move(*started);
    }

    // Once the input has closed: the rest of the PCM, then the end with status 0 and nothing said
    // but the start line.
    void expectEndAfterInput(std::string& pcm, std::string& errorText) {
        pcm += readAllWithin(soundtap->outputFd, 10s);
        const auto end = waitExitWithin(*soundtap, 10s);
        errorText += readAllWithin(soundtap->errorFd, 1s);
        ASSERT_TRUE(end) << "still running";
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, 0);
        EXPECT_EQ(errorText, startLine);
    }

    AudioServer server;
    std::optional<ChildProcess> soundtap;
    std::optional<ChildProcess> player;
};

class SoundtapCapture : public SoundtapOnServer<AudioServerKind> {
    AudioServerKind kind() const override { return GetParam(); }
};

std::string serverTestName(const testing::TestParamInfo<AudioServerKind>& info) { return audioServerName(info.param); }

// "<server>_<case>" for a suite over both servers and a table of cases.
template <class Case>
std::string serverCaseTestName(const testing::TestParamInfo<std::tuple<AudioServerKind, Case>>& info) {
    return std::string{audioServerName(std::get<0>(info.param))} + "_" + std::get<1>(info.param).name;
}

TEST_P(SoundtapCapture, StreamsBothChannelsAsFloatStereoAt48kHzWithoutGaps) {
    launch(soundtapSetup(server));
    std::string errorText;
    ASSERT_TRUE(awaitStartLine(*soundtap, errorText)) << errorText;
    std::string pcm;
    // An idle sink can take a second or so to feed its monitor.
    ASSERT_TRUE(readUntil(
        soundtap->outputFd, pcm, [](const std::string& text) { return !text.empty(); }, 15s));
    const auto flowing = Clock::now();
    std::vector<Reading> readings;
    readPcm(soundtap->outputFd, pcm, readings, 500ms);
    ASSERT_TRUE(playCachedTone(server, sinkName, 440.0, 1000.0, 3.0));
    // The server hands over what it recorded once per period of the graph: a cached sample asks
    // for none, so PulseAudio's sink runs in its longest (about 2 s).
    const double period = graphPeriodSeconds(server).value_or(0.0);
    readPcm(soundtap->outputFd, pcm, readings, 4s);
    closeInput(*soundtap);
    pcm += readAllWithin(soundtap->outputFd, 10s);
    const auto end = waitExitWithin(*soundtap, 10s);
    errorText += readAllWithin(soundtap->errorFd, 1s);

    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(errorText, startLine);
    ASSERT_EQ(pcm.size() % 8, 0u) << "whole stereo float frames only";

    // Rate: bytes over the time they took, once delivery runs steadily.
    const auto from =
        std::find_if(readings.begin(), readings.end(), [&](const Reading& r) { return r.at >= flowing + 300ms; });
    ASSERT_NE(from, readings.end());
    const Reading& last = readings.back();
    const double seconds = std::chrono::duration<double>(last.at - from->at).count();
    ASSERT_GT(seconds, 3.0);
    const double rate = static_cast<double>(last.total - from->total) / seconds;
    // The clock's rate, give or take one period's delivery.
    EXPECT_NEAR(rate, bytesPerSecond, bytesPerSecond * (0.05 + period / seconds)) << "bytes per second";

    const auto floats = floatsOf(pcm);
    for (float sample : floats) ASSERT_TRUE(std::isfinite(sample) && std::fabs(sample) <= 1.0f) << sample;
    const auto left = channelOf(floats, 0, 2);
    const auto right = channelOf(floats, 1, 2);
    const auto section = soundSection(left, 0.01f);
    ASSERT_TRUE(section) << "no tone captured";
    const std::size_t length = section->end - section->first;
    EXPECT_NEAR(static_cast<double>(length), 3.0 * 48000, 48000 * 0.02) << "tone length in frames";

    const std::span<const float> leftTone{left.data() + section->first, length};
    const std::span<const float> rightTone{right.data() + section->first, length};
    const auto middle = [&](std::span<const float> tone) { return tone.subspan(length / 2 - 24000, 48000); };
    EXPECT_GT(tonePower(middle(leftTone), 440, 48000), 0.01);
    EXPECT_GT(tonePower(middle(leftTone), 440, 48000), 1000 * tonePower(middle(leftTone), 1000, 48000));
    EXPECT_GT(tonePower(middle(rightTone), 1000, 48000), 0.01);
    EXPECT_GT(tonePower(middle(rightTone), 1000, 48000), 1000 * tonePower(middle(rightTone), 440, 48000));

    EXPECT_LE(longestZeroRun(leftTone), 2u);
    EXPECT_LE(longestZeroRun(rightTone), 2u);
    // Sample-exact continuity: one lost or repeated fragment would bend the fit by far more.
    EXPECT_LT(sineResidual(leftTone, 440, 48000), 2e-3);
    EXPECT_LT(sineResidual(rightTone.subspan(2, length - 4), 1000, 48000), 2e-3);
}

struct InputEndCase {
    const char* name;
    ChildStream input;
};

void PrintTo(const InputEndCase& testCase, std::ostream* out) { *out << testCase.name; }

class SoundtapInputEnd : public SoundtapOnServer<std::tuple<AudioServerKind, InputEndCase>> {
protected:
    AudioServerKind kind() const override { return std::get<0>(GetParam()); }
    const InputEndCase& scene() const { return std::get<1>(GetParam()); }
};

TEST_P(SoundtapInputEnd, StopsWithStatusZeroAfterTheStartLine) {
    ChildCommand setup = soundtapSetup(server);
    setup.input = scene().input;
    launch(setup);
    std::string errorText;
    ASSERT_TRUE(awaitStartLine(*soundtap, errorText)) << errorText;
    std::string pcm;
    if (scene().input == ChildStream::pipe) {
        readUntil(
            soundtap->outputFd, pcm, [](const std::string& text) { return text.size() >= 3840; }, 15s);
        EXPECT_GE(pcm.size(), 3840u) << "PCM should flow before the input ends";
        closeInput(*soundtap);
    }
    expectEndAfterInput(pcm, errorText);
    EXPECT_EQ(pcm.size() % 8, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundtapInputEnd,
                         testing::Combine(bothServers,
                                          testing::Values(InputEndCase{"ClosedWhileCapturing", ChildStream::pipe},
                                                          InputEndCase{"EndedBeforeTheStart", ChildStream::devNull},
                                                          InputEndCase{"NeverOpen", ChildStream::closed})),
                         serverCaseTestName<InputEndCase>);

// ---- following the default output

const std::string spareName = "spare";

[[nodiscard]] bool loadSink(AudioServer& server, const std::string& name) {
    return runPactl(server, {"load-module", "module-null-sink", "sink_name=" + name, "rate=48000"}) == 0;
}

// The index of the module that made the sink, or empty.
std::string moduleOf(const AudioServer& server, const std::string& sink) {
    std::string modules;
    if (runPactl(server, {"list", "short", "modules"}, &modules) != 0) return {};
    const auto at = modules.find("sink_name=" + sink);
    if (at == std::string::npos) return {};
    const auto lineStart = modules.rfind('\n', at);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    return modules.substr(from, modules.find('\t', from) - from);
}

[[nodiscard]] bool unloadSink(AudioServer& server, const std::string& sink) {
    const std::string module = moduleOf(server, sink);
    return !module.empty() && runPactl(server, {"unload-module", module}) == 0;
}

// The first column of the line whose second column is `name`, in `pactl list short …` output.
std::optional<std::string> indexNamed(const std::string& table, const std::string& name) {
    const auto at = table.find("\t" + name + "\t");
    if (at == std::string::npos) return std::nullopt;
    const auto lineStart = table.rfind('\n', at);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    return table.substr(from, at - from);
}

// Once the one recording stream on the server (soundtap's) records the sink's monitor; else what
// the server listed last.
std::expected<void, std::string> awaitCaptureOn(const AudioServer& server, const std::string& sink) {
    const auto deadline = Clock::now() + 10s;
    for (;;) {
        std::string sources;
        std::string streams;
        if (runPactl(server, {"list", "short", "sources"}, &sources) == 0 &&
            runPactl(server, {"list", "short", "source-outputs"}, &streams) == 0) {
            const auto monitor = indexNamed(sources, sink + ".monitor");
            const bool one = std::count(streams.begin(), streams.end(), '\n') == 1;
            if (monitor && one && streams.find('\t') != std::string::npos &&
                streams.substr(streams.find('\t') + 1).starts_with(*monitor + "\t")) {
                return {};
            }
        }
        if (Clock::now() >= deadline) return std::unexpected("sources:\n" + sources + "recording streams:\n" + streams);
        std::this_thread::sleep_for(20ms);
    }
}

// Waits until a sound has come and been followed by a fifth of a second of quiet, or the window
// closes; true when it has.
bool awaitSoundEnd(OutputReader& output, std::chrono::milliseconds window) {
    std::size_t scanned = 0;  // frames looked at
    std::optional<std::size_t> lastLoud;
    return awaitOutput(
        output,
        [&](const std::string& text) {
            const std::size_t frames = text.size() / 8;
            for (; scanned < frames; ++scanned) {
                float left = 0;
                std::memcpy(&left, text.data() + scanned * 8, sizeof left);
                if (std::fabs(left) > 0.01f) lastLoud = scanned;
            }
            return lastLoud && frames - *lastLoud > 48000 / 5;
        },
        window);
}

// How long the moved-to tone plays: 90 periods of 1024 frames. PipeWire's pulse server plays a
// cached sample in whole periods and leaves out a last partial one (768 frames of a 2 s tone).
constexpr double toneSeconds = 90.0 * periodFrames / 48000;

// The tone of playCachedTone (440 Hz left, 1000 Hz right) is in the PCM, on the right channels,
// with no sample lost or repeated in its middle second.
void expectWholeTone(const std::string& pcm, double seconds) {
    ASSERT_EQ(pcm.size() % 8, 0u) << "whole stereo float frames only";
    const auto floats = floatsOf(pcm);
    const auto left = channelOf(floats, 0, 2);
    const auto right = channelOf(floats, 1, 2);
    const auto section = soundSection(left, 0.01f);
    ASSERT_TRUE(section) << "no tone captured";
    const std::size_t length = section->end - section->first;
    // PulseAudio hands a monitor recording that began before the playback a hole for up to one
    // period of the playback's first moment (where the output rewound to mix it in): every
    // PulseAudio run lost 263 to 1023 frames so, with soundtap's output read without pause.
    EXPECT_GE(length, seconds * 48000 - (periodFrames + 48000 * 0.002)) << "tone length in frames";
    EXPECT_LE(length, seconds * 48000 + 48000 * 0.002) << "tone length in frames";
    EXPECT_LE(longestZeroRun(std::span{left.data() + section->first, length}), 2u) << "a hole inside the tone";
    ASSERT_GT(length, 48000u + 4);
    const std::size_t middle = section->first + length / 2 - 24000;
    const std::span<const float> leftTone{left.data() + middle, 48000};
    const std::span<const float> rightTone{right.data() + middle, 48000};
    EXPECT_GT(tonePower(leftTone, 440, 48000), 1000 * tonePower(leftTone, 1000, 48000));
    EXPECT_GT(tonePower(rightTone, 1000, 48000), 1000 * tonePower(rightTone, 440, 48000));
    EXPECT_LT(sineResidual(leftTone, 440, 48000), 2e-3);
    EXPECT_LT(sineResidual(rightTone, 1000, 48000), 2e-3);
}

// A second recorder of the same monitor (parec, into a file in the server's folder, in fragments of
// one period): what the server itself delivered. Under load PipeWire's graph now and then mixes a
// period of silence into the output (the player missed its cycle); both recordings then carry it.
std::optional<ChildProcess> startReferenceRecorder(const AudioServer& server, const std::string& sink) {
    const std::string file = (server.home / "reference.raw").string();
    ChildCommand command = audioClientCommand(
        server, {"/bin/sh", "-c",
                 "exec parec --device=" + sink + ".monitor --format=float32le --rate=48000 --channels=2 --latency=" +
                     std::to_string(periodFrames * 8) + " > " + file});
    command.input = command.output = command.error = ChildStream::devNull;
    return startChild(command);
}

// Once the reference recorder has written its first fragment.
bool awaitReference(const AudioServer& server) {
    const auto deadline = Clock::now() + 10s;
    std::error_code error;
    while (std::filesystem::file_size(server.home / "reference.raw", error) == 0 || error) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string referenceRecording(const AudioServer& server) {
    std::ifstream file(server.home / "reference.raw", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The frames from the first to the last loud one on the left channel, or empty.
std::string_view toneFrames(const std::string& pcm) {
    const auto left = channelOf(floatsOf(pcm), 0, 2);
    const auto section = soundSection(left, 0.01f);
    if (!section) return {};
    return std::string_view{pcm}.substr(section->first * 8, (section->end - section->first) * 8);
}

// As expectWholeTone; but when the reference recording has a hole in the tone, the server made it,
// and soundtap must have delivered the tone exactly as the server did.
void expectWholeToneAsServed(const std::string& pcm, const std::string& reference, double seconds) {
    const std::string_view served = toneFrames(reference);
    const auto servedLeft = channelOf(floatsOf(served), 0, 2);
    if (longestZeroRun(servedLeft) <= 2) return expectWholeTone(pcm, seconds);
    EXPECT_TRUE(toneFrames(pcm) == served) << "the server's tone had a hole; soundtap's differs from it";
}

struct MoveCase {
    const char* name;
    void (*move)(AudioServer& server);  // makes the spare the default output
};

void PrintTo(const MoveCase& testCase, std::ostream* out) { *out << testCase.name; }

class SoundtapFollowsTheDefault : public SoundtapOnServer<std::tuple<AudioServerKind, MoveCase>> {
protected:
    AudioServerKind kind() const override { return std::get<0>(GetParam()); }
};

// A tone played to the new default output after the move reaches standard output, whole, in the
// same run; the run ends as ever when its input does.
TEST_P(SoundtapFollowsTheDefault, ATonePlayedToTheNewDefaultIsCaptured) {
    ASSERT_TRUE(loadSink(server, spareName)) << "the spare output did not load";
    launch(soundtapSetup(server));
    std::string errorText;
    ASSERT_TRUE(awaitStartLine(*soundtap, errorText)) << errorText;
    OutputReader output;
    startReading(output, soundtap->outputFd);
    ASSERT_TRUE(awaitOutput(
        output, [](const std::string& text) { return !text.empty(); }, 15s));

    std::get<1>(GetParam()).move(server);
    const auto moved = awaitCaptureOn(server, spareName);
    ASSERT_TRUE(moved) << "soundtap does not record the new default's monitor; " << moved.error()
                       << readAllWithin(soundtap->errorFd, 0ms);
    player = startReferenceRecorder(server, spareName);
    ASSERT_TRUE(player) << "parec did not start";
    ASSERT_TRUE(awaitReference(server)) << "parec recorded nothing";
    const auto played = playCachedTone(server, spareName, 440.0, 1000.0, toneSeconds);
    ASSERT_TRUE(played) << played.error();
    EXPECT_TRUE(awaitSoundEnd(output, 15s)) << "no tone came, or it did not end";
    closeInput(*soundtap);
    std::string pcm = outputToEnd(output, 10s);
    stopChild(*player);
    expectEndAfterInput(pcm, errorText);
    expectWholeToneAsServed(pcm, referenceRecording(server), toneSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundtapFollowsTheDefault,
    testing::Combine(bothServers,
                     testing::Values(MoveCase{"DefaultSet",
                                              [](AudioServer& s) {
                                                  EXPECT_EQ(runPactl(s, {"set-default-sink", spareName}), 0);
                                              }},
                                     // The server makes the remaining output the default.
                                     MoveCase{"DefaultRemoved",
                                              [](AudioServer& s) {
                                                  EXPECT_TRUE(unloadSink(s, sinkName)) << "the default stays";
                                              }})),
    serverCaseTestName<MoveCase>);

struct StreamFailureCase {
    const char* name;
    void (*breakIt)(AudioServer& server);
    bool pulseAudioOnly;
};

void PrintTo(const StreamFailureCase& testCase, std::ostream* out) { *out << testCase.name; }

class SoundtapStreamFailure : public SoundtapOnServer<std::tuple<AudioServerKind, StreamFailureCase>> {
protected:
    AudioServerKind kind() const override { return std::get<0>(GetParam()); }
};

TEST_P(SoundtapStreamFailure, EndsWithStatusOneAndTheStreamMessage) {
    const StreamFailureCase& scene = std::get<1>(GetParam());
    if (scene.pulseAudioOnly && kind() != AudioServerKind::pulseAudio) {
        GTEST_SKIP() << "PipeWire offers its Dummy Output when the last device goes";
    }
    launch(soundtapSetup(server));
    std::string errorText;
    ASSERT_TRUE(awaitStartLine(*soundtap, errorText)) << errorText;
    std::string pcm;
    readUntil(
        soundtap->outputFd, pcm, [](const std::string& text) { return !text.empty(); }, 15s);

    scene.breakIt(server);
    pcm += readAllWithin(soundtap->outputFd, 15s);
    const auto end = waitExitWithin(*soundtap, 10s);
    errorText += readAllWithin(soundtap->errorFd, 1s);

    ASSERT_TRUE(end) << "still running";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 1);
    ASSERT_THAT(errorText, StartsWith(startLine));
    EXPECT_TRUE(hasLoneLine(errorText.substr(startLine.size()), streamStopped)) << errorText;
    EXPECT_EQ(pcm.size() % 8, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundtapStreamFailure,
    testing::Combine(bothServers,
                     testing::Values(StreamFailureCase{"ServerGoesAway",
                                                       [](AudioServer& s) { kill(s.process.pid, SIGKILL); }, false},
                                     // No output remains to be captured.
                                     StreamFailureCase{"LastDeviceRemoved",
                                                       [](AudioServer& s) { EXPECT_TRUE(unloadSink(s, sinkName)); },
                                                       true})),
    serverCaseTestName<StreamFailureCase>);

TEST_P(SoundtapCapture, FailedWriteEndsWithStatusZero) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ChildCommand setup = soundtapSetup(server);
    setup.output = ChildStream::handle;
    setup.outputHandle = full;
    launch(setup);
    close(full);

    const auto end = waitExitWithin(*soundtap, 20s);
    const std::string errorText = readAllWithin(soundtap->errorFd, 1s);

    ASSERT_TRUE(end) << "still running";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(errorText, startLine);
}

TEST_P(SoundtapCapture, ReaderGoneEndsByTheBrokenPipeSignal) {
    launch(soundtapSetup(server));
    std::string errorText;
    ASSERT_TRUE(awaitStartLine(*soundtap, errorText)) << errorText;
    close(soundtap->outputFd);
    soundtap->outputFd = -1;

    const auto end = waitExitWithin(*soundtap, 20s);

    ASSERT_TRUE(end) << "still running";
    EXPECT_FALSE(end->exited);
    EXPECT_EQ(end->status, SIGPIPE);
}

// Until the graph runs in the period the player asked for (PulseAudio lowers its sink's latency;
// PipeWire lists the player's node); that period, or absent.
std::optional<double> awaitPlayersPeriod(const AudioServer& server) {
    const auto deadline = Clock::now() + 10s;
    for (;;) {
        const bool running = server.kind == AudioServerKind::pulseAudio || nodeLatencySeconds(server, "pacat");
        const std::optional<double> period = running ? graphPeriodSeconds(server) : std::nullopt;
        if (period && *period < 1.0) return period;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

// A player that chose a long period (200 ms of buffer) keeps it while soundtap records: soundtap
// asks for no period shorter than the graph's, and its fragments still carry whole frames.
TEST_P(SoundtapCapture, AsksForNoPeriodShorterThanTheGraphs) {
    player = playTone(server, sinkName, 440.0, 1000.0, 60.0, 200);
    ASSERT_TRUE(player) << "the player did not start";
    const std::optional<double> before = awaitPlayersPeriod(server);
    ASSERT_TRUE(before) << "the player's period did not take effect";

    launch(soundtapSetup(server));
    std::string errorText;
    ASSERT_TRUE(awaitStartLine(*soundtap, errorText)) << errorText;
    std::string pcm;
    ASSERT_TRUE(readUntil(
        soundtap->outputFd, pcm, [](const std::string& text) { return text.size() >= 48000 * 8; }, 15s));
    const std::optional<double> during = graphPeriodSeconds(server);
    ASSERT_TRUE(during);
    EXPECT_GE(*during, *before) << "soundtap made the graph run in shorter cycles";
    if (GetParam() == AudioServerKind::pipeWire) {
        const std::optional<double> asked = nodeLatencySeconds(server, "soundtap");
        ASSERT_TRUE(asked) << "soundtap's stream names no latency";
        EXPECT_GE(*asked, *before) << "soundtap asks for a period shorter than the graph's";
    }
    closeInput(*soundtap);
    expectEndAfterInput(pcm, errorText);
    EXPECT_EQ(pcm.size() % 8, 0u) << "whole stereo float frames only";
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundtapCapture, bothServers, serverTestName);

// PipeWire's pulse server offers a "Dummy Output" while there is no real device: soundtap captures
// its silence, and moves to the real one when it comes and becomes the default.
TEST(SoundtapOnPipeWire, DummyOutputGivesSilenceUntilARealDeviceAppears) {
    AudioServer server = makeAudioServerFolder(AudioServerKind::pipeWire);
    const auto started = startAudioServer(server);
    ASSERT_TRUE(started) << started.error();
    auto soundtap = spawnChild(soundtapSetup(server));
    ASSERT_TRUE(soundtap) << soundtap.error();
    std::string errorText;
    const bool capturing = awaitStartLine(*soundtap, errorText);
    OutputReader output;
    startReading(output, soundtap->outputFd);
    std::string silence;
    (void)awaitOutput(
        output,
        [&](const std::string& text) {
            silence = text.substr(0, text.size() - text.size() % 8);
            return text.size() >= 48000 * 8;
        },
        15s);

    EXPECT_TRUE(loadSink(server, sinkName)) << "the real device did not load";
    const auto moved = awaitCaptureOn(server, sinkName);
    const auto played = playCachedTone(server, sinkName, 440.0, 1000.0, toneSeconds);
    const bool toneEnded = awaitSoundEnd(output, 15s);
    closeInput(*soundtap);
    const std::string pcm = outputToEnd(output, 10s);
    const auto end = waitExitWithin(*soundtap, 10s);
    errorText += readAllWithin(soundtap->errorFd, 1s);
    stopChild(*soundtap);
    removeAudioServer(server);

    ASSERT_TRUE(capturing) << errorText;
    EXPECT_GE(silence.size(), 48000u * 8) << "a second of PCM before the real device came";
    EXPECT_THAT(floatsOf(silence), Each(0.0f));
    EXPECT_TRUE(moved) << "soundtap stayed on the Dummy Output; " << moved.error();
    ASSERT_TRUE(played) << played.error();
    EXPECT_TRUE(toneEnded);
    ASSERT_TRUE(end) << "still running";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(errorText, startLine);
    expectWholeTone(pcm, toneSeconds);
}

// ---- failures before the capture starts: status 1, one message, nothing on standard output

// A socket where the server's would be, which takes connections and never answers.
int silentServerSocket(const AudioServer& folder) {
    const auto directory = folder.runtimeDir / "pulse";
    std::filesystem::create_directories(directory);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (directory / "native").string();
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

struct StartFailureCase {
    const char* name;
    enum class Server { none, silent, withoutSinks } server;
    std::string_view message;  // the prefix, or the whole line
    bool wholeLine;
};

void PrintTo(const StartFailureCase& testCase, std::ostream* out) { *out << testCase.name; }

class SoundtapStartFailure : public testing::TestWithParam<StartFailureCase> {};

TEST_P(SoundtapStartFailure, EndsWithStatusOneTheMessageAndNoOutput) {
    const StartFailureCase& scene = GetParam();
    AudioServer server;
    int listener = -1;
    if (scene.server == StartFailureCase::Server::withoutSinks) {
        server = makeAudioServerFolder();
        const auto started = startAudioServer(server);
        ASSERT_TRUE(started) << started.error();
    } else {
        server = makeAudioServerFolder();
        ASSERT_FALSE(server.home.empty());
        if (scene.server == StartFailureCase::Server::silent) listener = silentServerSocket(server);
    }

    auto soundtap = spawnChild(soundtapSetup(server));
    ASSERT_TRUE(soundtap) << soundtap.error();
    const std::string pcm = readAllWithin(soundtap->outputFd, 30s);
    const auto end = waitExitWithin(*soundtap, 10s);
    const std::string errorText = readAllWithin(soundtap->errorFd, 1s);
    stopChild(*soundtap);
    if (listener >= 0) close(listener);
    removeAudioServer(server);

    ASSERT_TRUE(end) << "still running";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 1);
    EXPECT_TRUE(pcm.empty());
    if (scene.wholeLine) {
        EXPECT_EQ(errorText, std::string{scene.message} + "\n");
    } else {
        EXPECT_TRUE(hasLoneLine(errorText, scene.message)) << errorText;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundtapStartFailure,
    testing::Values(StartFailureCase{"NoAudioServer", StartFailureCase::Server::none, noServer, false},
                    StartFailureCase{"ServerNeverAnswers", StartFailureCase::Server::silent, noServer, false},
                    // PulseAudio only: PipeWire always offers a device (see above).
                    StartFailureCase{"ServerWithoutSinks", StartFailureCase::Server::withoutSinks,
                                     "soundtap: не найден дисплей", true}),
    [](const auto& testInfo) { return std::string{testInfo.param.name}; });

}  // namespace
