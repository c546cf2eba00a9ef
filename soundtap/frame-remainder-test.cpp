/*
 * Runs the frame writer against a real pipe and compares the floats that come out with those that
 * went in. Each case starts with an empty remainder, feeds one or more fragments, then checks both
 * the output and the count of bytes held back. Writing and reading share one thread, so what a
 * case writes has to fit in the pipe before it is read.
 */
#include "soundtap/frame-remainder.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::Each;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// PCM read back from a pipe.
struct OutputProbe {
    int ends[2] = {-1, -1};

    OutputProbe() {
        // Without this, reading an empty pipe would block forever in the cases that expect no
        // output; now the read fails at once and counts as nothing written.
        if (pipe(ends) == 0) fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    ~OutputProbe() {
        close(ends[0]);
        close(ends[1]);
    }
    PcmWriter writer() const { return PcmWriter{ends[1]}; }

    std::vector<float> written() const {
        // One read has to fetch everything: 65536 bytes is well above the largest case, 3000
        // stereo frames or 24000 bytes.
        std::vector<std::byte> bytes(1 << 16);
        const ssize_t got = read(ends[0], bytes.data(), bytes.size());
        std::vector<float> floats(got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0);
        if (got > 0) std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
        return floats;
    }
};

constexpr std::size_t stereoFrame = 2 * sizeof(float);
// Three stereo frames, 24 bytes. The samples all differ, so a lost, repeated or swapped one shows.
const std::vector<float> fragment{0.5f, -1.0f, -0.25f, 0.125f, 1.0f, 0.0f};
// A byte view, so that a cut can also fall inside a single float.
const auto* fragmentBytes = reinterpret_cast<const std::byte*>(fragment.data());

TEST(WriteWholeFrames, FramesGoOutAsTheyCame) {
    OutputProbe probe;
    FrameRemainder remainder;
    EXPECT_TRUE(writeWholeFrames(probe.writer(), remainder, fragment.data(), fragment.size() * 4, stereoFrame));
    EXPECT_TRUE(writeWholeFrames(probe.writer(), remainder, fragment.data(), fragment.size() * 4, stereoFrame));
    std::vector<float> twice = fragment;
    twice.insert(twice.end(), fragment.begin(), fragment.end());
    EXPECT_THAT(probe.written(), ElementsAreArray(twice));
    EXPECT_EQ(remainder.size, 0u);
}

// A fragment that ends inside a frame keeps that frame's start for the next one, wherever the cut
// falls, and the output stays the same samples in the same order.
TEST(WriteWholeFrames, FragmentsCutInsideAFrameJoinUp) {
    const std::size_t total = fragment.size() * sizeof(float);
    for (std::size_t cut = 0; cut <= total; ++cut) {
        // Starting at the first cut makes empty pieces part of the test, and close cuts spread one
        // frame over three calls. Cuts at 5 and 6 keep 5 bytes, then 6; the last piece adds the
        // missing 2 and sends its other 16 straight out.
        for (std::size_t second = cut; second <= total; ++second) {
            OutputProbe probe;
            FrameRemainder remainder;
            const std::size_t pieces[][2] = {{0, cut}, {cut, second}, {second, total}};
            for (const auto& piece : pieces) {
                ASSERT_TRUE(writeWholeFrames(probe.writer(), remainder, fragmentBytes + piece[0], piece[1] - piece[0],
                                             stereoFrame));
            }
            EXPECT_THAT(probe.written(), ElementsAreArray(fragment)) << "cut at " << cut << " and " << second;
            EXPECT_EQ(remainder.size, 0u);
        }
    }
}

TEST(WriteWholeFrames, APartOfAFrameNeverGoesOut) {
    struct Case {
        const char* name;
        std::size_t size;
        std::vector<float> expected;
        std::size_t kept;
    };
    // With 8-byte frames, 20 bytes split into 16 written and 4 kept, while 7 bytes stay below one
    // frame and are all kept.
    const Case cases[] = {
        {"a trailing part of a frame waits", 5 * sizeof(float), {0.5f, -1.0f, -0.25f, 0.125f}, 4},
        {"less than one frame: nothing yet", 7, {}, 7},
        {"nothing", 0, {}, 0},
    };
    for (const Case& c : cases) {
        OutputProbe probe;
        FrameRemainder remainder;
        EXPECT_TRUE(writeWholeFrames(probe.writer(), remainder, fragment.data(), c.size, stereoFrame)) << c.name;
        EXPECT_THAT(probe.written(), ElementsAreArray(c.expected)) << c.name;
        EXPECT_EQ(remainder.size, c.kept) << c.name;
    }
}

TEST(WriteWholeFrames, AHoleIsSilenceAndFinishesAWaitingFrame) {
    OutputProbe probe;
    FrameRemainder remainder;
    ASSERT_TRUE(writeWholeFrames(probe.writer(), remainder, fragment.data(), 4, stereoFrame));  // half a frame
    // The hole is 19 bytes: 4 finish the waiting frame, 8 make one silent frame, and the last 7
    // are kept as the start of another.
    ASSERT_TRUE(writeWholeFrames(probe.writer(), remainder, nullptr, 2 * stereoFrame + 3, stereoFrame));
    EXPECT_THAT(probe.written(), ElementsAreArray({0.5f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(remainder.size, 7u);
}

TEST(WriteWholeFrames, LongHoleIsSilenceToTheLastFrame) {
    OutputProbe probe;
    FrameRemainder remainder;
    // That is 24000 bytes against a block of 8192, so the silence takes two full blocks and a
    // shorter third of 7616.
    const std::size_t frames = 3000;  // more than one block of zeros
    EXPECT_TRUE(writeWholeFrames(probe.writer(), remainder, nullptr, frames * stereoFrame, stereoFrame));
    const auto written = probe.written();
    EXPECT_THAT(written, SizeIs(frames * 2));
    EXPECT_THAT(written, Each(0.0f));
}

TEST(WriteWholeFrames, FailedWriteIsReported) {
    // Opening this device succeeds but writing to it fails with a full-disk error, which gives a
    // failure without closing a pipe and raising SIGPIPE.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    FrameRemainder remainder;
    EXPECT_FALSE(writeWholeFrames(PcmWriter{full}, remainder, fragment.data(), fragment.size() * 4, stereoFrame));
    // The null data takes the separate silence path, which has to report its failure too.
    EXPECT_FALSE(writeWholeFrames(PcmWriter{full}, remainder, nullptr, 64, stereoFrame));
    close(full);
}

}  // namespace
