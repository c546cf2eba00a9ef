/*
 * Makes planar sample records from interleaved frames and gives out views of their buffer lists.
 * All channels share one allocation, laid end to end, and each AudioBuffer points at its channel's
 * stretch of it.
 */
#include "soundtap/sample-buffer.h"

#include <cstring>

std::optional<AudioBufferList> audioBufferList(const SampleBuffer& buffer) {
    if (!buffer.buffers) return std::nullopt;
    // The span refers to the vector inside the record, so nothing is copied.
    return AudioBufferList{*buffer.buffers};
}

SampleBuffer makePlanarSampleBuffer(const std::byte* interleaved, std::size_t frameCount,
                                    std::size_t channelCount) {
    SampleBuffer result;
    result.sampleCount = frameCount;
    const float* planar = nullptr;
    if (interleaved) {
        // Channel c starts at c * frameCount. With 3 stereo frames, frame 1 of channel 1 moves
        // from float 3 of the source to float 4 here.
        auto storage = std::make_shared<std::vector<float>>(frameCount * channelCount);
        for (std::size_t frame = 0; frame < frameCount; ++frame) {
            for (std::size_t channel = 0; channel < channelCount; ++channel) {
                // The source need not be aligned for float.
                std::memcpy(&(*storage)[channel * frameCount + frame],
                            interleaved + (frame * channelCount + channel) * sizeof(float), sizeof(float));
            }
        }
        planar = storage->data();
        // Moving the shared pointer leaves the floats where they are, so the planar pointer taken
        // above stays valid.
        result.storage = std::move(storage);
    }
    const auto byteSize = static_cast<std::uint32_t>(frameCount * sizeof(float));
    result.buffers.emplace();
    for (std::size_t channel = 0; channel < channelCount; ++channel) {
        result.buffers->push_back(AudioBuffer{1, byteSize, planar ? planar + channel * frameCount : nullptr});
    }
    return result;
}
