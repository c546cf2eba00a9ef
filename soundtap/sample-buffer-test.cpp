/*
 * Checks that makePlanarSampleBuffer splits interleaved bytes by channel, keeps holes as sized
 * buffers without data, and makes records whose copies stay usable. Two tests send the list on
 * through interleaveBuffers, so they also cover the way back to interleaved PCM.
 */
#include "soundtap/sample-buffer.h"

#include <cstring>

#include <gtest/gtest.h>

#include "soundtap/pcm-conversion.h"

namespace {

std::vector<std::byte> bytesOf(const std::vector<float>& samples) {
    std::vector<std::byte> bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Copies the sample out because a buffer's data is an untyped pointer.
float sampleAt(const AudioBuffer& buffer, std::size_t index) {
    float value;
    std::memcpy(&value, static_cast<const std::byte*>(buffer.data) + index * sizeof(float), sizeof(float));
    return value;
}

TEST(PlanarSampleBuffer, SplitsInterleavedFramesIntoOneBufferPerChannel) {
    const auto interleaved = bytesOf({1, -1, 2, -2, 3, -3});

    const SampleBuffer buffer = makePlanarSampleBuffer(interleaved.data(), 3, 2);

    EXPECT_TRUE(buffer.isValid);
    EXPECT_EQ(buffer.sampleCount, 3u);
    const auto list = audioBufferList(buffer);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    for (std::size_t frame = 0; frame < 3; ++frame) {
        // Frames 0, 1, 2 hold 1, 2, 3 on the first channel and the same values negated on the
        // second, so a channel mix-up shows in the sign.
        const float expected = static_cast<float>(frame + 1);
        EXPECT_EQ(sampleAt((*list)[0], frame), expected);
        EXPECT_EQ(sampleAt((*list)[1], frame), -expected);
    }
    EXPECT_EQ((*list)[0].byteSize, 12u);
    EXPECT_EQ((*list)[1].channelCount, 1u);
}

TEST(PlanarSampleBuffer, HoleGivesBuffersWithoutDataThatConvertToSilence) {
    const SampleBuffer buffer = makePlanarSampleBuffer(nullptr, 4, 2);

    const auto list = audioBufferList(buffer);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0].data, nullptr);
    // 4 frames of 4 bytes: the size is kept without data, and interleaveBuffers takes its frame
    // count from it.
    EXPECT_EQ((*list)[0].byteSize, 16u);
    EXPECT_EQ(interleaveBuffers(*list, 2), std::vector<float>(8, 0.0f));
}

TEST(PlanarSampleBuffer, CopiesKeepTheirBuffersValid) {
    const auto interleaved = bytesOf({1, 2, 3, 4});
    SampleBuffer copy;
    {
        const SampleBuffer original = makePlanarSampleBuffer(interleaved.data(), 2, 2);
        // The copied pointers still lead into the original's storage, which survives the inner
        // scope only because the copy shares its ownership.
        copy = original;
    }

    EXPECT_EQ(interleaveBuffers(*audioBufferList(copy), 2), (std::vector<float>{1, 2, 3, 4}));
}

TEST(AudioBufferListOf, IsAbsentWhenTheListCannotBeHad) {
    // An absent list differs from an empty one: the record is marked valid and counts 10 samples,
    // yet gives no list.
    const SampleBuffer buffer{.isValid = true, .sampleCount = 10, .buffers = std::nullopt, .storage = nullptr};

    EXPECT_FALSE(audioBufferList(buffer));
}

}  // namespace
