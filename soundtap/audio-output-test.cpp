/*
 * Checks what writeFragment puts on a descriptor and what captureBufferAttributes asks of the
 * server, without a running audio server. Output goes into a pipe owned by OutputProbe and is read
 * back as floats after the call, in the same thread, so a test's output has to fit into the pipe.
 */
#include "soundtap/audio-output.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// PCM read back from a pipe.
struct OutputProbe {
    int ends[2] = {-1, -1};

    OutputProbe() {
        // The write end stays open in this process, so a blocking read of an empty pipe would wait
        // forever; non-blocking, it returns -1 and written() gives an empty vector.
        if (pipe(ends) == 0) fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    ~OutputProbe() {
        close(ends[0]);
        close(ends[1]);
    }
    PcmWriter writer() const { return PcmWriter{ends[1]}; }

    std::vector<float> written() const {
        // One read has to take everything: the longest test writes 3000 frames of 8 bytes, 24000
        // bytes, well within these 65536.
        std::vector<std::byte> bytes(1 << 16);
        const ssize_t got = read(ends[0], bytes.data(), bytes.size());
        std::vector<float> floats(got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0);
        if (got > 0) std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
        return floats;
    }
};

constexpr std::size_t stereoFrame = 2 * sizeof(float);
const std::vector<float> fragment{0.5f, -1.0f, -0.25f, 0.125f, 1.0f, 0.0f};

TEST(WriteFragment, FramesGoOutAsTheyCame) {
    OutputProbe probe;
    EXPECT_TRUE(writeFragment(probe.writer(), fragment.data(), fragment.size() * sizeof(float), stereoFrame));
    EXPECT_TRUE(writeFragment(probe.writer(), fragment.data(), fragment.size() * sizeof(float), stereoFrame));
    std::vector<float> twice = fragment;
    twice.insert(twice.end(), fragment.begin(), fragment.end());
    EXPECT_EQ(probe.written(), twice);
}

TEST(WriteFragment, WholeFramesOnly) {
    struct Case {
        const char* name;
        const void* data;
        std::size_t size;
        std::vector<float> expected;
    };
    // A stereo frame is 8 bytes. Five floats are 20 bytes, so two frames (16 bytes) go out and the
    // fifth float stays behind; a hole of 2 * 8 + 3 = 19 bytes becomes two frames, four zeros.
    const Case cases[] = {
        {"a trailing part of a frame is left out", fragment.data(), 5 * sizeof(float), {0.5f, -1.0f, -0.25f, 0.125f}},
        {"less than one frame: nothing", fragment.data(), 7, {}},
        {"nothing", fragment.data(), 0, {}},
        {"a hole in the recording is silence", nullptr, 2 * stereoFrame + 3, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        OutputProbe probe;
        EXPECT_TRUE(writeFragment(probe.writer(), c.data, c.size, stereoFrame)) << c.name;
        EXPECT_EQ(probe.written(), c.expected) << c.name;
    }
}

TEST(WriteFragment, LongHoleIsSilenceToTheLastFrame) {
    OutputProbe probe;
    const std::size_t frames = 3000;  // more than one block of zeros
    EXPECT_TRUE(writeFragment(probe.writer(), nullptr, frames * stereoFrame, stereoFrame));
    const auto written = probe.written();
    EXPECT_EQ(written.size(), frames * 2);
    EXPECT_EQ(std::count(written.begin(), written.end(), 0.0f), static_cast<std::ptrdiff_t>(frames * 2));
}

TEST(WriteFragment, FailedWriteIsReported) {
    // Writing to /dev/full fails with ENOSPC, so both the samples and the silence written for a
    // hole meet a failing descriptor.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_FALSE(writeFragment(PcmWriter{full}, fragment.data(), fragment.size() * sizeof(float), stereoFrame));
    EXPECT_FALSE(writeFragment(PcmWriter{full}, nullptr, 64, stereoFrame));
    close(full);
}

TEST(CaptureBufferAttributes, FragmentsOfTheDefaultPeriodAndServerDefaultsElse) {
    const pa_buffer_attr attributes = captureBufferAttributes(CaptureSettings{48000, 2});
    // 1024 frames of 2 channels at 4 bytes are 8192 bytes; UINT32_MAX in the other fields leaves
    // the choice to the server.
    EXPECT_EQ(attributes.fragsize, 1024u * 2 * 4);
    EXPECT_EQ(attributes.maxlength, UINT32_MAX);
    EXPECT_EQ(attributes.tlength, UINT32_MAX);
    EXPECT_EQ(attributes.prebuf, UINT32_MAX);
    EXPECT_EQ(attributes.minreq, UINT32_MAX);
}

}  // namespace
