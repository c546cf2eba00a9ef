#pragma once
// Whole frames only: a record stream may hand over a fragment that ends inside a frame. Its start
// waits here for the rest, so that standard output never carries part of a frame, also when the
// capture moves to another stream.

#include <array>
#include <cstddef>

#include <pulse/sample.h>

#include "soundtap/pcm-writer.h"

struct FrameRemainder {
    std::array<std::byte, PA_CHANNELS_MAX * sizeof(float)> bytes{};  // the largest float32 frame
    std::size_t size = 0;
};

// Writes the remainder and the fragment as whole frames and keeps the bytes of a frame whose rest
// has not arrived. No data (a hole in the recording) stands for that many bytes of silence. False
// when the write fails.
[[nodiscard]] bool writeWholeFrames(const PcmWriter& writer, FrameRemainder& remainder, const void* data,
                                    std::size_t size, std::size_t frameBytes);
