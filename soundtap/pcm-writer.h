#pragma once
// Standard output as the PCM sink.

#include <cstddef>
#include <span>

#include "soundtap/quit-signal.h"

struct PcmWriter {
    int handle;         // standard output in the program
    QuitSignal* quit;   // a failed write ends the process with status 0

    void write(std::span<const std::byte> data) const;
};
