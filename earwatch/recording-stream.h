#pragma once
// One recording stream of the audio server (a PulseAudio source output), as far as the scan needs it.

#include <cstdint>
#include <optional>
#include <string>

struct RecordingStream {
    std::uint32_t index = 0;                  // the server's index of the stream
    bool corked = false;                      // paused by its client
    std::optional<std::string> processId;     // "application.process.id"
    std::optional<std::string> applicationId; // "application.id"
    std::optional<std::string> processBinary; // "application.process.binary"
};
