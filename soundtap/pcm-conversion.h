#pragma once
// Planar float buffers to the interleaved PCM that goes to standard output.

#include <cstddef>
#include <vector>

#include "soundtap/sample-buffer.h"

// One output array of frames × channelCount floats, frames = byte size of buffer 0 / 4. Output
// channel k takes buffer min(k, n − 1), so a single mono buffer fills every channel; a buffer without
// data, or past the samples it holds, leaves zeros. Empty when there is nothing to write.
std::vector<float> interleaveBuffers(AudioBufferList buffers, std::size_t channelCount);
