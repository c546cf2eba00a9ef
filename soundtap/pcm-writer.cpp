/*
 * Reduces the result of writeAll to success or failure, dropping the error itself.
 */
#include "soundtap/pcm-writer.h"

#include "common/write-all.h"

bool PcmWriter::write(std::span<const std::byte> data) const { return writeAll(handle, data).has_value(); }
