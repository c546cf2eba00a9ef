#pragma once
// The audio server's recording streams (PulseAudio source outputs), as far as the scan needs them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The facts a stream may carry about the process behind it.
struct ProcessProperties {
    std::optional<std::string> processId;      // "application.process.id"
    std::optional<std::string> applicationId;  // "application.id"
    std::optional<std::string> processBinary;  // "application.process.binary"
};

struct RecordingStream {
    std::uint32_t index = 0;            // the server's index of the stream
    bool corked = false;                // paused by its client
    ProcessProperties properties;
};

// One reading of the server: its recording streams in the server's order.
struct RecordingSnapshot {
    std::vector<RecordingStream> streams;
};
