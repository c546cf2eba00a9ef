/*
 * Cuts an arbitrary run of bytes into whole frames. A waiting partial frame is completed and
 * written first, then the whole frames go out directly from the caller's memory, and the tail is
 * copied into the remainder for the next call. Null data follows the same path with zeros in place
 * of bytes.
 */
#include "soundtap/frame-remainder.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

[[nodiscard]] bool writeSilence(const PcmWriter& writer, std::size_t size) {
    static constexpr std::array<std::byte, 8192> zeros{};
    while (size > 0) {
        const std::size_t part = std::min(size, zeros.size());
        if (!writer.write(std::span{zeros.data(), part})) return false;
        size -= part;
    }
    return true;
}

// `size` bytes from `data`, or silence when there is no data.
[[nodiscard]] bool writeBytes(const PcmWriter& writer, const std::byte* data, std::size_t size) {
    if (size == 0) return true;
    if (!data) return writeSilence(writer, size);
    return writer.write(std::span{data, size});
}

// Appends to the remainder; the caller makes sure that the sum stays within one frame, as nothing
// is checked here.
void keep(FrameRemainder& remainder, const std::byte* data, std::size_t size) {
    if (data) {
        std::memcpy(remainder.bytes.data() + remainder.size, data, size);
    } else {
        std::memset(remainder.bytes.data() + remainder.size, 0, size);
    }
    remainder.size += size;
}

}  // namespace

bool writeWholeFrames(const PcmWriter& writer, FrameRemainder& remainder, const void* data, std::size_t size,
                      std::size_t frameBytes) {
    // Zero would divide by zero below, and a larger frame would overrun the remainder.
    if (frameBytes == 0 || frameBytes > remainder.bytes.size()) return true;  // no frames to make
    const auto* bytes = static_cast<const std::byte*>(data);
    const auto advance = [&](std::size_t count) {
        // A null pointer must stay null, since that is what marks silence in the later steps.
        if (bytes) bytes += count;
        size -= count;
    };
    if (remainder.size > 0) {
        // With 8-byte frames, 5 bytes waiting and 20 arriving, 3 complete the frame; of the other
        // 17, 16 go out and 1 is kept.
        const std::size_t missing = std::min(frameBytes - remainder.size, size);
        keep(remainder, bytes, missing);
        advance(missing);
        if (remainder.size < frameBytes) return true;
        remainder.size = 0;
        if (!writer.write(std::span{remainder.bytes.data(), frameBytes})) return false;
    }
    const std::size_t whole = size - size % frameBytes;
    if (!writeBytes(writer, bytes, whole)) return false;
    advance(whole);
    keep(remainder, bytes, size);
    return true;
}
