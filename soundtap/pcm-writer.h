#pragma once
// Standard output as the PCM sink.

#include <cstddef>
#include <span>

struct PcmWriter {
    int handle;  // standard output in the program

    // Writes every byte; a full pipe blocks until the reader catches up. False when the write
    // fails, which ends the capture with status 0.
    [[nodiscard]] bool write(std::span<const std::byte> data) const;
};
