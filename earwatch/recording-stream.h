#pragma once
// The audio server's recording streams (PulseAudio source outputs) and their clients, as far as
// the scan needs them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The facts a stream or a client may carry about the process behind it.
struct ProcessProperties {
    std::optional<std::string> processId;      // "application.process.id"
    std::optional<std::string> applicationId;  // "application.id"
    std::optional<std::string> processBinary;  // "application.process.binary"
};

// libpulse's PA_INVALID_INDEX: a stream without a client.
inline constexpr std::uint32_t noClient = UINT32_MAX;

struct RecordingStream {
    std::uint32_t index = 0;          // the server's index of the stream
    std::uint32_t client = noClient;  // the index of its client, if it has one
    bool corked = false;              // paused by its client
    ProcessProperties properties;
};

struct RecordingClient {
    std::uint32_t index = 0;
    ProcessProperties properties;
};

// One reading of the server: its recording streams in the server's order, and its clients.
struct RecordingSnapshot {
    std::vector<RecordingStream> streams;
    std::vector<RecordingClient> clients;
};
