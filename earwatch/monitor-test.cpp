/*
 * Drives rescan against a real pipe and a replaceable server reading, and checks both the returned
 * state and the bytes that arrive. A test sets `server`, calls rescan and collects the output with
 * written(). The state lives across the scans of one test, which is what makes an unchanged report
 * stay silent. The last tests concern output that is closed, long or full, and a watched input.
 */
#include "earwatch/monitor.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "earwatch/testing/recording-fixtures.h"

namespace {

// The monitor writing into a pipe whose other end the test reads.
struct MonitorFixture : ::testing::Test {
    std::optional<RecordingSnapshot> server = RecordingSnapshot{};  // absent: cannot be read
    int pipeEnds[2] = {-1, -1};
    std::optional<MonitorState> state;

    void SetUp() override {
        // Non-blocking ends let written() stop at an empty pipe and let a test fill the pipe
        // without hanging.
        ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0);
        // The lambda reads `server` anew at each call, so a test changes the reading by assigning
        // the member. The input descriptor is -1 until a test sets one.
        state.emplace(MonitorState{[this] { return server; }, pipeEnds[1], std::nullopt, -1});
    }
    void TearDown() override {
        ::close(pipeEnds[0]);
        if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    }

    // Everything written since the last call.
    std::string written() {
        std::string out;
        char buffer[4096];
        ssize_t got = 0;
        // An empty pipe gives -1 here, and a closed write end would give 0; both end the loop.
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(got));
        return out;
    }
};

// The second scan finds the same empty set and must write nothing, so "[]" is a report like any
// other.
TEST_F(MonitorFixture, FirstScanWritesEvenWhenNobodyRecords) {
    EXPECT_EQ(rescan(*state), OutputState::open);
    EXPECT_EQ(written(), "[]\n");
    EXPECT_EQ(rescan(*state), OutputState::open);
    EXPECT_EQ(written(), "");
}

TEST_F(MonitorFixture, WritesOnlyWhenTheKeyChanges) {
    struct Step {
        const char* what;
        std::vector<RecordingStream> streams;
        std::string expected;
    };
    // The steps build on each other and cannot be reordered. Pid 40 is printed first because
    // "ru.a" sorts before "ru.b", which is also why a changed server order or new stream indexes
    // write nothing. A new pid, 41 for 40, does count as a change.
    const Step steps[] = {
        {"start",
         {recorder(3, 30, "ru.b"), recorder(4, 40, "ru.a")},
         "[{\"pid\":40,\"bundleId\":\"ru.a\"},{\"pid\":30,\"bundleId\":\"ru.b\"}]\n"},
        {"same users again", {recorder(3, 30, "ru.b"), recorder(4, 40, "ru.a")}, ""},
        {"another server order", {recorder(9, 40, "ru.a"), recorder(8, 30, "ru.b")}, ""},
        {"a corked stream is no user",
         {recorder(9, 40, "ru.a"), recorder(8, 30, "ru.b"), recordingStream(5, "50", "ru.c", std::nullopt, true)},
         ""},
        {"restart under a new pid",
         {recorder(9, 41, "ru.a"), recorder(8, 30, "ru.b")},
         "[{\"pid\":41,\"bundleId\":\"ru.a\"},{\"pid\":30,\"bundleId\":\"ru.b\"}]\n"},
        {"empty again", {}, "[]\n"},
        {"still empty", {}, ""},
    };
    for (const Step& step : steps) {
        server = snapshotOf(step.streams);
        EXPECT_EQ(rescan(*state), OutputState::open) << step.what;
        EXPECT_EQ(written(), step.expected) << step.what;
    }
}

// A failed reading is reported as nobody recording. The same users must then be written again on
// recovery, because "[]" was the last line.
TEST_F(MonitorFixture, ServerFailureShowsAsEmptyAndRecovers) {
    server = snapshotOf({recorder(3, 30, "ru.b")});
    EXPECT_EQ(rescan(*state), OutputState::open);
    EXPECT_EQ(written(), "[{\"pid\":30,\"bundleId\":\"ru.b\"}]\n");
    const auto streams = server;
    server.reset();
    EXPECT_EQ(rescan(*state), OutputState::open);
    EXPECT_EQ(written(), "[]\n");
    server = streams;
    EXPECT_EQ(rescan(*state), OutputState::open);
    EXPECT_EQ(written(), "[{\"pid\":30,\"bundleId\":\"ru.b\"}]\n");
}

TEST_F(MonitorFixture, ClosedOutputIsReported) {
    // Ignored here so the test sees the write error instead of ending by the signal.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    ::close(pipeEnds[0]);
    // Gives TearDown an open descriptor to close in place of the one closed above.
    pipeEnds[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(rescan(*state), OutputState::broken);
    std::signal(SIGPIPE, previous);
}

TEST_F(MonitorFixture, LongLineGoesOutWhole) {
    server = snapshotOf({});
    // 300 identifiers of 40 characters make at least 12000 bytes, well over the 4096 checked
    // below.
    for (int pid = 1; pid <= 300; ++pid) {
        server->streams.push_back(
            recorder(static_cast<std::uint32_t>(pid), pid, "ru.quelt.a-rather-long-bundle-identifier"));
    }
    ASSERT_EQ(::fcntl(pipeEnds[1], F_SETFL, 0), 0);  // blocking, as standard output usually is
    std::string received;
    std::thread reader([&] {
        char buffer[1024];
        ssize_t got = 0;
        ::fcntl(pipeEnds[0], F_SETFL, 0);
        // Stops at the newline, since the write end stays open and a further blocking read would
        // never return.
        while (received.find('\n') == std::string::npos && (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
        }
    });
    EXPECT_EQ(rescan(*state), OutputState::open);
    // The join must come before `received` is examined, as the thread writes to it until then.
    reader.join();
    EXPECT_GT(received.size(), 4096u);
    // The first newline is also the last byte, so exactly one complete line arrived.
    EXPECT_EQ(received.find('\n'), received.size() - 1);
    EXPECT_EQ(received.substr(0, 45), "[{\"pid\":1,\"bundleId\":\"ru.quelt.a-rather-long-");
}

TEST_F(MonitorFixture, InputEndingWhileTheOutputIsFullEndsTheWait) {
    EXPECT_EQ(rescan(*state), OutputState::open);
    written();
    // The reader has stopped reading: fill the pipe to the brim.
    const std::string block(4096, 'x');
    // Ends when the non-blocking write() fails for lack of room.
    while (::write(pipeEnds[1], block.data(), block.size()) > 0) {}
    int input[2] = {-1, -1};
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    state->inputFd = input[0];
    // The end of a pipe shows only after its remaining bytes are read, so these 8 have to be taken
    // and dropped first.
    ASSERT_EQ(::write(input[1], "ignored\n", 8), 8);  // bytes alone end nothing
    ::close(input[1]);                                // the parent closes our input

    // Differs from the "[]" already written, so the scan has a line to write and must wait for
    // room.
    server = snapshotOf({recorder(3, 30, "ru.b")});
    EXPECT_EQ(rescan(*state), OutputState::inputEnded);
    ::close(input[0]);
}

// Both ends of the input stay open and silent during the scan, so watching it must neither delay
// the line nor end the run.
TEST_F(MonitorFixture, WatchedInputLetsTheLineOutWhenThereIsRoom) {
    int input[2] = {-1, -1};
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    state->inputFd = input[0];
    server = snapshotOf({recorder(3, 30, "ru.b")});
    EXPECT_EQ(rescan(*state), OutputState::open);
    EXPECT_EQ(written(), "[{\"pid\":30,\"bundleId\":\"ru.b\"}]\n");
    ::close(input[0]);
    ::close(input[1]);
}

}  // namespace
