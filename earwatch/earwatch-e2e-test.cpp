// earwatch against a real audio server that each test starts for itself: PulseAudio, and PipeWire
// with its pulse server.

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/audio-server.h"
#include "testing/child-process.h"

namespace {

using namespace std::chrono_literals;

// Generous windows: a changed list is due within about a second; a loaded machine may need longer.
constexpr auto lineWindow = 5s;

const std::string sinkName = "earwatch_sink";
const std::string sourceName = "earwatch_mic";  // stands for a microphone
// The server names a sink's monitor source after the sink. Recording from it captures what is
// being played, not a microphone.
const std::string monitorName = sinkName + ".monitor";

using RecorderStart = std::expected<ChildProcess, std::string> (*)(const AudioServer&, const std::string&);

// The identifier goes in unescaped, so it must hold no quote, backslash or control character. For
// example, pid 42 and "pacat" give {"pid":42,"bundleId":"pacat"}, which the tests compare byte for
// byte with earwatch's output.
std::string userJson(pid_t pid, const std::string& bundleId) {
    return "{\"pid\":" + std::to_string(pid) + ",\"bundleId\":\"" + bundleId + "\"}";
}

// Each test runs once per server kind, with a server folder of its own. The fixture holds at most
// one earwatch and a list of recorders; a test starts the server, earwatch and the recorders in
// whatever order its scenario needs, and TearDown ends what is left.
struct EarwatchE2E : ::testing::TestWithParam<AudioServerKind> {
    AudioServer server;
    std::optional<ChildProcess> earwatch;
    std::vector<ChildProcess> recorders;

    void SetUp() override {
        // No server runs after this: tests call startServer themselves, which lets a test begin
        // with nobody listening.
        server = makeAudioServerFolder(GetParam());
        ASSERT_FALSE(server.home.empty());
        server.sinkName = sinkName;
        server.sourceName = sourceName;
        server.sharedMemory = false;
    }

    // The clients are stopped before the server they talk to. A recorder ended by endRecording is
    // still in the list, so stopChild has to accept a child that has already ended. SIGKILL ends
    // earwatch even if a failed test left it stuck.
    void TearDown() override {
        for (ChildProcess& recorder : recorders) stopChild(recorder, SIGTERM);
        if (earwatch) {
            stopChild(*earwatch, SIGKILL);
            closeInput(*earwatch);
            closeOutput(*earwatch);
        }
        removeAudioServer(server);
    }

    void startServer() {
        const auto started = startAudioServer(server);
        ASSERT_TRUE(started) << started.error();
    }

    // The default input is a pipe whose other end the test keeps open, because earwatch stops as
    // soon as its input ends.
    void startEarwatch(ChildStream input = ChildStream::pipe) {
        ChildCommand command = audioClientCommand(server, {EARWATCH_PATH});
        command.input = input;
        auto started = spawnChild(command);
        ASSERT_TRUE(started) << started.error();
        earwatch = std::move(*started);
    }

    // A recorder of the test's input source, unless another is named.
    pid_t startRecording(RecorderStart start = startRecorder, const std::string& source = sourceName) {
        auto recorder = start(server, source);
        // EXPECT and a return of -1, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(recorder) << recorder.error();
        if (!recorder) return -1;
        // Taken before the move below hands the child over to the list.
        const pid_t pid = recorder->pid;
        recorders.push_back(std::move(*recorder));
        return pid;
    }

    // A recorder of the input source comes and goes: the next lines name it, then nobody.
    void expectRecorderComesAndGoes(RecorderStart start = startRecorder, const std::string& bundleId = "pacat") {
        const pid_t recorder = startRecording(start);
        // Exactly one line is read for each step, so an extra line caused by anything else, such
        // as a recorder that should be ignored, fails the comparison.
        EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[" + userJson(recorder, bundleId) + "]");
        endRecording(recorder);
        EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    }

    // The stopped recorder keeps its place in the list. A pid that matches no entry is ignored.
    void endRecording(pid_t pid) {
        for (ChildProcess& recorder : recorders) {
            if (recorder.pid == pid) stopChild(recorder, SIGTERM);
        }
    }

    // Lines until one equals `expected`; every line seen on the way goes into `skipped`.
    bool awaitLine(const std::string& expected, std::vector<std::string>* skipped = nullptr) {
        // One deadline covers all the lines, so a run of unwanted ones cannot stretch the wait: if
        // the first arrives after 2 s of the 5 s window, the next read gets about 3 s.
        const auto deadline = std::chrono::steady_clock::now() + lineWindow;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const std::optional<std::string> line = readLineWithin(*earwatch, left);
            if (!line) return false;
            if (*line == expected) return true;
            if (skipped) skipped->push_back(*line);
        }
        return false;
    }
};

// True once the server lists a recording stream of the process.
bool awaitStreamOf(const AudioServer& server, pid_t pid) {
    // The quotes are part of the search text, so that pid 12 does not match a stream of pid 123.
    const std::string property = "application.process.id = \"" + std::to_string(pid) + "\"";
    const auto deadline = std::chrono::steady_clock::now() + lineWindow;
    for (;;) {
        std::string streams;
        if (runPactl(server, {"list", "source-outputs"}, &streams) == 0 && streams.find(property) != std::string::npos)
            return true;
        // Looked at only after a query, so the server is asked at least once. A failed pactl call
        // counts as "not yet" and is tried again until the deadline.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// A recording of what the computer plays sits beside the test from before a real input recorder
// starts to after it ends: the lines name the input recorder alone.
TEST_P(EarwatchE2E, RecordingOfAnOutputIsNoInput) {
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    const pid_t monitorRecorder = startRecording(startRecorder, monitorName);
    // Without this wait the test could pass merely because the monitor stream did not exist yet
    // and there was nothing to ignore.
    ASSERT_TRUE(awaitStreamOf(server, monitorRecorder)) << "parec on the monitor does not record";

    expectRecorderComesAndGoes();
}

TEST_P(EarwatchE2E, SoundtapIsNoInput) {
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    auto soundtap = spawnChild(audioClientCommand(server, {SOUNDTAP_PATH}));
    ASSERT_TRUE(soundtap) << soundtap.error();
    std::string started;
    // The message on the error output shows that capture has begun, so the recorder below comes
    // and goes while soundtap is already capturing.
    ASSERT_TRUE(readUntil(
        soundtap->errorFd, started, [](const std::string& text) { return text.ends_with('\n'); }, lineWindow));
    ASSERT_EQ(started, "soundtap: capture started\n");

    expectRecorderComesAndGoes();
}

TEST_P(EarwatchE2E, RecorderAppearsWithItsPidAndLeaves) {
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    EXPECT_EQ(readAllWithin(earwatch->errorFd, 200ms), "earwatch: monitoring started\n");

    const pid_t recorder = startRecording();
    // The next line is the recorder: nothing is written while nothing changes.
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[" + userJson(recorder, "pacat") + "]");
    endRecording(recorder);
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
}

TEST_P(EarwatchE2E, TwoRecordersOfOneProgramSmallerPidFirst) {
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    const pid_t first = startRecording();
    const pid_t second = startRecording();
    // The process started second need not have the larger pid, since pid numbers wrap around,
    // hence min and max.
    const std::string both =
        "[" + userJson(std::min(first, second), "pacat") + "," + userJson(std::max(first, second), "pacat") + "]";
    std::vector<std::string> before;
    EXPECT_TRUE(awaitLine(both, &before));
    EXPECT_LE(before.size(), 1u);  // at most the one that a scan between the two starts saw
}

const std::string multiStreamBundleId = "multi-stream-recorder";

// One process recording the input source on `streams` streams (each its own connection), started
// and confirmed recording; its pid, or -1.
pid_t startMultiStreamRecorder(EarwatchE2E& test, int streams) {
    ChildCommand command = audioClientCommand(test.server, {MULTI_STREAM_RECORDER_PATH, sourceName});
    command.input = command.output = ChildStream::pipe;
    auto started = spawnChild(command);
    EXPECT_TRUE(started) << started.error();
    if (!started) return -1;
    // The first stream opens unasked; each newline asks for one more, and the recorder answers
    // with the number now open. With streams = 2 the exchange is: read "1", write a newline, read
    // "2". Waiting for each answer means that the streams are open when the pid is returned.
    for (int open = 1; open <= streams; ++open) {
        if (open > 1) {
            EXPECT_EQ(::write(started->inputFd, "\n", 1), 1);
        }
        EXPECT_EQ(readLineWithin(*started, lineWindow), std::to_string(open)) << "stream " << open << " did not open";
    }
    const pid_t pid = started->pid;
    test.recorders.push_back(std::move(*started));
    return pid;
}

// How many recording streams the server lists for the process.
std::size_t streamsOf(const AudioServer& server, pid_t pid) {
    const std::string property = "application.process.id = \"" + std::to_string(pid) + "\"";
    std::string streams;
    // A failed query counts as no streams, so the callers' checks for 2 and 4 fail instead of
    // passing by accident.
    if (runPactl(server, {"list", "source-outputs"}, &streams) != 0) return 0;
    std::size_t count = 0;
    // Each occurrence of the pid property is taken for one stream; going on from at + 1 keeps the
    // search from finding the same one again.
    for (auto at = streams.find(property); at != std::string::npos; at = streams.find(property, at + 1)) ++count;
    return count;
}

// One process with two streams is one user, and its second stream changes nothing: the line after
// its own is the one a second process makes.
TEST_P(EarwatchE2E, OneProcessWithTwoStreamsIsOneUser) {
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    const pid_t process = startMultiStreamRecorder(*this, 1);
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[" + userJson(process, multiStreamBundleId) + "]");

    // This reference is good only until the list grows: startRecording below appends to the
    // vector, which may move its elements, so the recorder is not used after that.
    ChildProcess& recorder = recorders.back();
    ASSERT_EQ(::write(recorder.inputFd, "\n", 1), 1);
    ASSERT_EQ(readLineWithin(recorder, lineWindow), "2");
    // Shows that the server does list both streams, so earwatch's silence about the second one is
    // not due to a missing stream.
    ASSERT_EQ(streamsOf(server, process), 2u);
    // Scans see both streams while the next process starts.
    const pid_t other = startRecording();
    // Had the second stream produced a line, it would be read here and fail. The expected order
    // follows the identifiers: "multi-stream-recorder" sorts before "pacat".
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow),
              "[" + userJson(process, multiStreamBundleId) + "," + userJson(other, "pacat") + "]");
}

TEST_P(EarwatchE2E, TwoProcessesOfOneProgramWithTwoStreamsEachAreTwoUsers) {
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    const pid_t first = startMultiStreamRecorder(*this, 2);
    const pid_t second = startMultiStreamRecorder(*this, 2);
    // Checked first, so that the two entries expected below are known to stand for four streams.
    ASSERT_EQ(streamsOf(server, first) + streamsOf(server, second), 4u);
    // A scan may see the first process before the second has started, so lines that name only one
    // of them are let pass.
    EXPECT_TRUE(awaitLine("[" + userJson(std::min(first, second), multiStreamBundleId) + "," +
                          userJson(std::max(first, second), multiStreamBundleId) + "]"));
}

TEST_P(EarwatchE2E, InputAtEndFromTheStart) {
    startServer();
    // Reading /dev/null gives end of file at once. Even then earwatch is expected to announce
    // itself, write the line of one scan and leave with status 0.
    startEarwatch(ChildStream::devNull);
    const std::optional<ChildExit> end = waitExitWithin(*earwatch, lineWindow);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(readAllWithin(earwatch->outputFd, 1s), "[]\n");
    EXPECT_EQ(readAllWithin(earwatch->errorFd, 1s), "earwatch: monitoring started\n");
}

TEST_P(EarwatchE2E, InputBytesAreIgnoredAndItsEndStops) {
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    // The length is given as a number because the text contains a zero byte, at which strlen would
    // stop: 5 bytes for "stop\n", 5 for "quit\n", then the zero and the x make 12.
    ASSERT_EQ(::write(earwatch->inputFd, "stop\nquit\n\0x", 12), 12);
    const pid_t recorder = startRecording();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[" + userJson(recorder, "pacat") + "]");
    // The recorder is still running here, so it is the end of input alone that makes earwatch
    // leave.
    closeInput(*earwatch);
    const std::optional<ChildExit> end = waitExitWithin(*earwatch, lineWindow);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
}

TEST_P(EarwatchE2E, NoServerThenServerRestarted) {
    startEarwatch();  // nobody listens yet
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");

    startServer();
    const pid_t recorder = startRecording();
    EXPECT_TRUE(awaitLine("[" + userJson(recorder, "pacat") + "]"));

    // SIGKILL leaves the server no orderly shutdown. earwatch must report an empty list and keep
    // running, so that it can find the next server.
    stopAudioServer(server, SIGKILL);
    EXPECT_TRUE(awaitLine("[]"));
    // A wait of 0 ms only asks whether the process has ended by now.
    EXPECT_TRUE(isRunning(*earwatch) && !waitExitWithin(*earwatch, 0ms));

    startServer();
    const pid_t again = startRecording();
    // Only the new recorder is expected: the first one was connected to the killed server.
    EXPECT_TRUE(awaitLine("[" + userJson(again, "pacat") + "]"));
    EXPECT_FALSE(waitExitWithin(*earwatch, 0ms).has_value());
}

TEST_P(EarwatchE2E, StalledServerGivesEmptyScansUntilItResumes) {
    startServer();
    // Started before earwatch, unlike in most tests, so the recorder may be in the very first
    // line; awaitLine accepts that as well as an earlier "[]".
    const pid_t recorder = startRecording();
    startEarwatch();
    EXPECT_TRUE(awaitLine("[" + userJson(recorder, "pacat") + "]"));

    ::kill(server.process.pid, SIGSTOP);
    // The stopped process still exists but answers nothing, so this line shows that an unanswered
    // scan counts as an empty list. After SIGCONT the same recorder must appear again, with
    // neither side restarted.
    EXPECT_TRUE(awaitLine("[]"));
    ::kill(server.process.pid, SIGCONT);
    EXPECT_TRUE(awaitLine("[" + userJson(recorder, "pacat") + "]"));
}

TEST_P(EarwatchE2E, ClosedOutputEndsTheProcess) {
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    // This closes the reading end of earwatch's output pipe, so its next write raises SIGPIPE.
    closeOutput(*earwatch);
    startRecording();  // the next line has nowhere to go
    const std::optional<ChildExit> end = waitExitWithin(*earwatch, lineWindow);
    ASSERT_TRUE(end.has_value());
    // When exited is false the child was ended by a signal, and status holds the signal's number
    // instead of an exit code.
    EXPECT_FALSE(end->exited);
    EXPECT_EQ(end->status, SIGPIPE);
}

// The one way out after a fatal failure: the message with the system's words, status 1.
TEST_P(EarwatchE2E, FailedWriteEndsWithStatusOneAndTheCause) {
    // Each write to /dev/full fails with ENOSPC, which gives a real write error without filling a
    // disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // No server is started: the line for an empty list is already enough to run into the full
    // device.
    ChildCommand command = audioClientCommand(server, {EARWATCH_PATH});
    command.output = ChildStream::handle;
    command.outputHandle = full;
    auto started = spawnChild(command);
    ::close(full);
    ASSERT_TRUE(started) << started.error();
    earwatch = std::move(*started);

    const std::optional<ChildExit> end = waitExitWithin(*earwatch, lineWindow);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 1);
    EXPECT_EQ(readAllWithin(earwatch->errorFd, 1s),
              "earwatch: monitoring started\n"
              "earwatch: не удалось записать в стандартный вывод: No space left on device\n");
}

TEST_P(EarwatchE2E, NativeRecorderAppearsWithItsPidAndLeaves) {
    // The skip returns from the test before startServer, so no server is launched for nothing.
    if (GetParam() != AudioServerKind::pipeWire) GTEST_SKIP() << "native recorders are PipeWire's";
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    // Its stream names only the application; pid and binary are on its client.
    const pid_t recorder = startRecording(startNativeRecorder);
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[" + userJson(recorder, "pw-cat") + "]");
    endRecording(recorder);
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
}

TEST_P(EarwatchE2E, NativeRecordingOfAnOutputIsNoInput) {
    if (GetParam() != AudioServerKind::pipeWire) GTEST_SKIP() << "native recorders are PipeWire's";
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    // This recorder is of the default kind while the one that comes and goes below is native, so a
    // scan meets both kinds at once and must drop only the monitor's.
    const pid_t monitorRecorder = startRecording(startRecorder, monitorName);
    ASSERT_TRUE(awaitStreamOf(server, monitorRecorder));
    expectRecorderComesAndGoes(startNativeRecorder, "pw-cat");
}

TEST_P(EarwatchE2E, TwoNativeRecordersAreTwoUsers) {
    if (GetParam() != AudioServerKind::pipeWire) GTEST_SKIP() << "native recorders are PipeWire's";
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    const pid_t first = startRecording(startNativeRecorder);
    const pid_t second = startRecording(startNativeRecorder);
    const std::string both =
        "[" + userJson(std::min(first, second), "pw-cat") + "," + userJson(std::max(first, second), "pw-cat") + "]";
    // The line naming just one of the two is let pass, since a scan can fall between the two
    // starts.
    EXPECT_TRUE(awaitLine(both));
}

TEST_P(EarwatchE2E, LibpulseAndNativeRecordersSideBySide) {
    if (GetParam() != AudioServerKind::pipeWire) GTEST_SKIP() << "native recorders are PipeWire's";
    startServer();
    startEarwatch();
    EXPECT_EQ(readLineWithin(*earwatch, lineWindow), "[]");
    const pid_t native = startRecording(startNativeRecorder);
    const pid_t libpulse = startRecording();
    // "pacat" is expected first although the native recorder was started earlier: the order goes
    // by identifier, and pid decides only between processes of the same program.
    EXPECT_TRUE(awaitLine("[" + userJson(libpulse, "pacat") + "," + userJson(native, "pw-cat") + "]"));
    endRecording(libpulse);
    EXPECT_TRUE(awaitLine("[" + userJson(native, "pw-cat") + "]"));
}

// Runs every TEST_P above against both servers. The name function supplies the suffix of each
// test's name, so audioServerName has to return a distinct text of letters, digits and underscores
// for each kind.
INSTANTIATE_TEST_SUITE_P(Servers, EarwatchE2E,
                         ::testing::Values(AudioServerKind::pulseAudio, AudioServerKind::pipeWire),
                         [](const auto& kind) { return std::string{audioServerName(kind.param)}; });

}  // namespace
