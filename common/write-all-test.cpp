/*
 * Exercises writeAll on real pipes: the errno value it hands back on failure, and its waiting
 * while a non-blocking pipe is full.
 */
#include "common/write-all.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

namespace {

TEST(WriteAll, AFailureKeepsTheSystemsCause) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    // With the default action, writing to a pipe without a reader would kill the test process
    // instead of failing with EPIPE.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    auto written = writeAll(ends[1], "nobody reads this");
    std::signal(SIGPIPE, previous);
    ::close(ends[1]);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), EPIPE);
    auto closed = writeAll(-1, "x");
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), EBADF);
}

TEST(WriteAll, AFullNonBlockingDescriptorIsWaitedFor) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);  // the writing end only
    const std::string block(1 << 20, 'q');                // far more than a pipe holds
    std::string received;
    // The reader has to run beside writeAll: a single thread would fill the pipe and then wait in
    // poll forever.
    std::thread reader{[&] {
        char buffer[65536];
        for (;;) {
            ssize_t got = ::read(ends[0], buffer, sizeof buffer);
            if (got <= 0) return;
            received.append(buffer, std::size_t(got));
        }
    }};
    EXPECT_TRUE(writeAll(ends[1], block));
    ::close(ends[1]);
    // The close above gives the reader its end of file; without it this join would not return.
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received, block);
}

}  // namespace
