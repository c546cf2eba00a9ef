#include "soundtap/pcm-writer.h"

#include "soundtap/write-all.h"

void PcmWriter::write(std::span<const std::byte> data) const {
    if (!writeAll(handle, data)) requestQuit(*quit, 0);
}
