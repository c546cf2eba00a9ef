#include "soundtap/audio-output.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The fake side of the capture: sample buffers built by hand, PCM read back from a pipe.
struct OutputProbe {
    int ends[2] = {-1, -1};
    QuitSignal quit;

    OutputProbe() {
        if (pipe(ends) == 0) fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    ~OutputProbe() {
        close(ends[0]);
        close(ends[1]);
    }
    AudioOutput output() { return AudioOutput{2, PcmWriter{ends[1], &quit}, quit}; }

    std::vector<float> written() const {
        std::vector<std::byte> bytes(1 << 16);
        const ssize_t got = read(ends[0], bytes.data(), bytes.size());
        std::vector<float> floats(got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0);
        if (got > 0) std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
        return floats;
    }
};

const std::vector<float> left{0.5f, -0.25f, 1.0f};
const std::vector<float> right{-1.0f, 0.125f, 0.0f};

SampleBuffer stereoDelivery() {
    return SampleBuffer{.isValid = true,
                        .sampleCount = 3,
                        .buffers = std::vector<AudioBuffer>{AudioBuffer{1, 12, left.data()},
                                                            AudioBuffer{1, 12, right.data()}},
                        .storage = nullptr};
}

TEST(AudioOutput, WritesOneInterleavedChunkPerAudioBuffer) {
    OutputProbe probe;
    auto output = probe.output();

    output.didOutputSampleBuffer(stereoDelivery(), StreamOutputType::audio);
    output.didOutputSampleBuffer(stereoDelivery(), StreamOutputType::audio);

    const std::vector<float> chunk{0.5f, -1.0f, -0.25f, 0.125f, 1.0f, 0.0f};
    std::vector<float> twice = chunk;
    twice.insert(twice.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(probe.written(), twice);
    EXPECT_FALSE(probe.quit.status);
}

struct DroppedCase {
    const char* name;
    SampleBuffer buffer;
    StreamOutputType type = StreamOutputType::audio;
};

void PrintTo(const DroppedCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

SampleBuffer changed(auto change) {
    SampleBuffer buffer = stereoDelivery();
    change(buffer);
    return buffer;
}

class AudioOutputDrops : public testing::TestWithParam<DroppedCase> {};

TEST_P(AudioOutputDrops, WritesNothing) {
    OutputProbe probe;
    auto output = probe.output();

    output.didOutputSampleBuffer(GetParam().buffer, GetParam().type);

    EXPECT_TRUE(probe.written().empty());
    EXPECT_FALSE(probe.quit.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioOutputDrops,
    testing::Values(
        DroppedCase{"ScreenOutput", stereoDelivery(), StreamOutputType::screen},
        DroppedCase{"Invalid", changed([](SampleBuffer& b) { b.isValid = false; })},
        DroppedCase{"NoSamples", changed([](SampleBuffer& b) { b.sampleCount = 0; })},
        DroppedCase{"ListCannotBeHad", changed([](SampleBuffer& b) { b.buffers.reset(); })},
        DroppedCase{"EmptyList", changed([](SampleBuffer& b) { b.buffers->clear(); })},
        DroppedCase{"FirstBufferUnderOneSample", changed([](SampleBuffer& b) { (*b.buffers)[0].byteSize = 3; })}),
    [](const auto& testInfo) { return std::string{testInfo.param.name}; });

TEST(AudioOutput, FailedWriteAsksToEndWithStatusZero) {
    QuitSignal quit;
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    AudioOutput output{2, PcmWriter{full, &quit}, quit};

    output.didOutputSampleBuffer(stereoDelivery(), StreamOutputType::audio);
    close(full);

    EXPECT_EQ(quit.status, std::optional<int>{0});
}

}  // namespace
