/*
 * Builds the interleaved output one channel at a time: the whole array starts as zeros, and each
 * channel then writes its own samples at a stride of channelCount. Whatever a source buffer does
 * not supply therefore stays silent.
 */
#include "soundtap/pcm-conversion.h"

#include <algorithm>
#include <cstring>

namespace {

void fillChannel(std::vector<float>& output, std::size_t channel, std::size_t channelCount,
                 std::size_t frames, const AudioBuffer& source) {
    if (!source.data) return;
    // Bounded by both sides: a longer source is cut to the output's frames, and a shorter one ends
    // early, as 160 bytes against 100 frames copy 40 samples.
    const auto held = std::min<std::size_t>(frames, source.byteSize / sizeof(float));
    const auto* bytes = static_cast<const std::byte*>(source.data);
    float* out = output.data() + channel;
    for (std::size_t frame = 0; frame < held; ++frame) {
        // memcpy: the buffer's memory need not be aligned for float.
        std::memcpy(out + frame * channelCount, bytes + frame * sizeof(float), sizeof(float));
    }
}

}  // namespace

std::vector<float> interleaveBuffers(AudioBufferList buffers, std::size_t channelCount) {
    if (buffers.empty() || channelCount == 0) return {};
    const std::size_t frames = buffers[0].byteSize / sizeof(float);
    if (frames == 0) return {};
    std::vector<float> output(frames * channelCount, 0.0f);
    for (std::size_t channel = 0; channel < channelCount; ++channel) {
        // The check for an empty list above keeps size() - 1 from wrapping round.
        fillChannel(output, channel, channelCount, frames, buffers[std::min(channel, buffers.size() - 1)]);
    }
    return output;
}
