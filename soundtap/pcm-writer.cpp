#include "soundtap/pcm-writer.h"

#include "soundtap/write-all.h"

bool PcmWriter::write(std::span<const std::byte> data) const {
    return writeAll(handle, data);
}
