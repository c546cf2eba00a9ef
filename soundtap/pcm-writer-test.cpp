/*
 * Runs PcmWriter against real file handles: a pipe that fills up, in blocking and non-blocking
 * mode, and two devices on which a write must fail. In the pipe test a second thread reads slowly
 * while the test thread writes, and closing the write end tells the reader to finish.
 */
#include "soundtap/pcm-writer.h"

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Owns both ends; -1 marks an end that is not open, which the destructor skips.
struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
    Pipe() {
        int ends[2];
        if (pipe(ends) == 0) {
            readEnd = ends[0];
            writeEnd = ends[1];
        }
    }
    ~Pipe() {
        if (readEnd >= 0) close(readEnd);
        if (writeEnd >= 0) close(writeEnd);
    }
};

std::vector<std::byte> numberedBytes(std::size_t count) {
    std::vector<std::byte> bytes(count);
    // i * 7 alone repeats every 256 bytes; the i / 251 term shifts each repeat, so a lost or
    // doubled 256-byte block changes the data.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::byte>(i * 7 + i / 251);
    return bytes;
}

// Reads until end of input, pausing now and then so that the writer meets a full pipe.
std::vector<std::byte> drainSlowly(int handle) {
    std::vector<std::byte> received;
    std::byte block[10000];
    for (;;) {
        const ssize_t got = read(handle, block, sizeof block);
        if (got <= 0) return received;
        received.insert(received.end(), block, block + got);
        std::this_thread::sleep_for(std::chrono::microseconds{200});
    }
}

class PcmWriterThroughPipe : public testing::TestWithParam<bool> {};

TEST_P(PcmWriterThroughPipe, DeliversEveryByteInOrderPastAFullPipe) {
    const bool nonBlocking = GetParam();
    Pipe pipe;
    ASSERT_GE(pipe.writeEnd, 0);
    // With O_NONBLOCK a full pipe makes write fail with EAGAIN instead of waiting, and the writer
    // must still deliver everything.
    if (nonBlocking) fcntl(pipe.writeEnd, F_SETFL, fcntl(pipe.writeEnd, F_GETFL) | O_NONBLOCK);
    const auto data = numberedBytes(1 << 20);  // far more than a pipe holds
    std::vector<std::byte> received;
    // The reader must run before the write starts, because nothing else empties the pipe.
    std::thread reader{[&] { received = drainSlowly(pipe.readEnd); }};

    const bool written = PcmWriter{pipe.writeEnd}.write(data);
    // Closing comes before the join: the reader returns only at end of input, so the join would
    // otherwise wait forever. The -1 keeps the destructor from closing the handle again.
    close(pipe.writeEnd);
    pipe.writeEnd = -1;
    reader.join();

    EXPECT_EQ(received, data);
    EXPECT_TRUE(written);
}

INSTANTIATE_TEST_SUITE_P(Modes, PcmWriterThroughPipe, testing::Values(false, true),
                         [](const auto& testInfo) { return testInfo.param ? "NonBlocking" : "Blocking"; });

TEST(PcmWriter, FailedWriteIsReported) {
    // Linux answers every write to this device with ENOSPC.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);

    EXPECT_FALSE(PcmWriter{full}.write(numberedBytes(64)));
    close(full);
}

TEST(PcmWriter, WriteToAHandleOpenOnlyForReadingFails) {
    const int readOnly = open("/dev/null", O_RDONLY);
    ASSERT_GE(readOnly, 0);

    EXPECT_FALSE(PcmWriter{readOnly}.write(numberedBytes(8)));
    close(readOnly);
}

}  // namespace
