#pragma once
// What the capture hands to an audio output: one delivered fragment as planar float buffers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// One buffer of an audio buffer list: `channelCount` interleaved channels, `byteSize` bytes at `data`.
// `data` may be null (the buffer holds no samples).
struct AudioBuffer {
    std::uint32_t channelCount = 1;
    std::uint32_t byteSize = 0;
    const void* data = nullptr;
};

// Valid only while the sample buffer it came from is alive and unchanged.
using AudioBufferList = std::span<const AudioBuffer>;

struct SampleBuffer {
    bool isValid = true;
    std::size_t sampleCount = 0;
    std::optional<std::vector<AudioBuffer>> buffers;  // absent: the list cannot be had
    // The memory the buffers point into, when the sample buffer owns it; shared, so that copies
    // of the record keep their pointers valid.
    std::shared_ptr<const std::vector<float>> storage;
};

std::optional<AudioBufferList> audioBufferList(const SampleBuffer& buffer);

// Splits `frameCount` interleaved float32 frames of `channelCount` channels into one buffer per
// channel. Null `interleaved` (a hole in the recording) gives buffers of the right size without data.
SampleBuffer makePlanarSampleBuffer(const std::byte* interleaved, std::size_t frameCount,
                                    std::size_t channelCount);
