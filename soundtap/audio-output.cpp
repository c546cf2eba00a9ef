#include "soundtap/audio-output.h"

#include <bit>
#include <span>
#include <string>

#include "soundtap/pcm-conversion.h"

// The output is little-endian float32 in memory order.
static_assert(std::endian::native == std::endian::little);

void AudioOutput::didOutputSampleBuffer(const SampleBuffer& buffer, StreamOutputType type) {
    if (type != StreamOutputType::audio || !buffer.isValid || buffer.sampleCount == 0) return;
    const auto buffers = audioBufferList(buffer);
    if (!buffers) return;
    const std::vector<float> chunk = interleaveBuffers(*buffers, channelCount);
    if (chunk.empty()) return;
    writer.write(std::as_bytes(std::span{chunk}));
}

void AudioOutput::didStopWithError(const CaptureError& error) {
    fail(*quit, "поток остановлен: " + error.description);
}
