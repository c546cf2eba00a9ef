/*
 * Checks how interleaveBuffers turns planar buffers into interleaved frames, from plain stereo to
 * missing, short, unaligned and cut-off input. Each test builds an AudioBuffer list over vectors
 * it keeps alive for the call, then compares the returned floats by position: frame f of channel c
 * is at 2 * f + c. The parameterised suite at the end gathers the inputs that must give an empty
 * result.
 */
#include "soundtap/pcm-conversion.h"

#include <cstring>
#include <numeric>

#include <gtest/gtest.h>

namespace {

// Consecutive values make a swapped, lost or repeated sample show up in the comparison. Starts 0
// and 5000 with 1024 samples give 0 to 1023 and 5000 to 6023, so the two channels share no value.
std::vector<float> ramp(std::size_t count, float start) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), start);
    return values;
}

// The buffer only points into the vector, so the vector must outlive it and must not be resized
// meanwhile.
AudioBuffer bufferOf(const std::vector<float>& samples) {
    return AudioBuffer{1, static_cast<std::uint32_t>(samples.size() * sizeof(float)), samples.data()};
}

TEST(InterleaveBuffers, TwoBuffersOf1024SamplesGiveOneChunkOf8192Bytes) {
    const auto left = ramp(1024, 0.0f);
    const auto right = ramp(1024, 5000.0f);
    const std::vector<AudioBuffer> buffers{bufferOf(left), bufferOf(right)};

    const auto chunk = interleaveBuffers(buffers, 2);

    // 1024 frames of 2 channels at 4 bytes each make 8192 bytes.
    ASSERT_EQ(chunk.size() * sizeof(float), 8192u);
    for (std::size_t frame = 0; frame < 1024; ++frame) {
        EXPECT_EQ(chunk[2 * frame], left[frame]) << frame;
        EXPECT_EQ(chunk[2 * frame + 1], right[frame]) << frame;
    }
}

TEST(InterleaveBuffers, OneBufferFillsBothChannels) {
    const auto mono = ramp(480, 1.0f);
    const std::vector<AudioBuffer> buffers{bufferOf(mono)};

    const auto chunk = interleaveBuffers(buffers, 2);

    ASSERT_EQ(chunk.size(), 960u);
    for (std::size_t frame = 0; frame < 480; ++frame) {
        EXPECT_EQ(chunk[2 * frame], mono[frame]);
        EXPECT_EQ(chunk[2 * frame + 1], mono[frame]);
    }
}

TEST(InterleaveBuffers, BufferWithoutDataLeavesItsChannelSilent) {
    const auto left = ramp(256, 1.0f);
    // The size declares 256 samples, but the null pointer must keep them from being read.
    const std::vector<AudioBuffer> buffers{bufferOf(left), AudioBuffer{1, 256 * sizeof(float), nullptr}};

    const auto chunk = interleaveBuffers(buffers, 2);

    ASSERT_EQ(chunk.size(), 512u);
    for (std::size_t frame = 0; frame < 256; ++frame) {
        EXPECT_EQ(chunk[2 * frame], left[frame]);
        EXPECT_EQ(chunk[2 * frame + 1], 0.0f);
    }
}

TEST(InterleaveBuffers, ShortSecondBufferLeavesZerosPastItsEnd) {
    const auto left = ramp(100, 1.0f);
    // Only the first 40 samples are declared; the rest must never be read.
    const auto right = ramp(100, 1000.0f);
    const std::vector<AudioBuffer> buffers{bufferOf(left), AudioBuffer{1, 40 * sizeof(float), right.data()}};

    const auto chunk = interleaveBuffers(buffers, 2);

    ASSERT_EQ(chunk.size(), 200u);
    for (std::size_t frame = 0; frame < 100; ++frame) {
        EXPECT_EQ(chunk[2 * frame], left[frame]);
        EXPECT_EQ(chunk[2 * frame + 1], frame < 40 ? right[frame] : 0.0f) << frame;
    }
}

TEST(InterleaveBuffers, ReadsUnalignedBufferMemory) {
    const std::vector<float> samples{0.25f, -0.5f, 0.75f};
    // The extra byte lets the samples start at offset 1, an address that does not suit a float.
    std::vector<std::byte> raw(samples.size() * sizeof(float) + 1);
    std::memcpy(raw.data() + 1, samples.data(), samples.size() * sizeof(float));
    const std::vector<AudioBuffer> buffers{AudioBuffer{1, 12, raw.data() + 1}, AudioBuffer{1, 12, raw.data() + 1}};

    const auto chunk = interleaveBuffers(buffers, 2);

    EXPECT_EQ(chunk, (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f, 0.75f, 0.75f}));
}

TEST(InterleaveBuffers, FramesComeFromWholeSamplesOfTheFirstBuffer) {
    const auto samples = ramp(3, 1.0f);
    // 11 bytes hold two whole samples; the partial third is not a frame.
    const std::vector<AudioBuffer> buffers{AudioBuffer{1, 11, samples.data()}, bufferOf(samples)};

    // 11 / 4 gives 2 frames, so the result has 4 floats although the second buffer holds a third
    // sample.
    EXPECT_EQ(interleaveBuffers(buffers, 2), (std::vector<float>{1, 1, 2, 2}));
}

struct NoChunkCase {
    const char* name;
    std::vector<AudioBuffer> buffers;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping the bytes of the struct.
void PrintTo(const NoChunkCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class InterleaveBuffersNoChunk : public testing::TestWithParam<NoChunkCase> {};

TEST_P(InterleaveBuffersNoChunk, WritesNothing) {
    EXPECT_TRUE(interleaveBuffers(GetParam().buffers, 2).empty());
}

const float someSamples[4] = {1, 2, 3, 4};

// The first buffer alone sets the frame count: 0 / 4 and 3 / 4 both give 0, so the 16 bytes in the
// second buffer do not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterleaveBuffersNoChunk,
    testing::Values(NoChunkCase{"NoBuffers", {}},
                    NoChunkCase{"FirstBufferEmpty", {AudioBuffer{1, 0, someSamples}, AudioBuffer{1, 16, someSamples}}},
                    NoChunkCase{"FirstBufferUnderOneSample", {AudioBuffer{1, 3, someSamples}, AudioBuffer{1, 16, someSamples}}}),
    [](const auto& testInfo) { return std::string{testInfo.param.name}; });

}  // namespace
