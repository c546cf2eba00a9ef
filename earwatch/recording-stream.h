#pragma once
// The audio server's recording streams (PulseAudio source outputs), their clients and the sources
// they record, as far as the scan needs them.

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

// libpulse's PA_INVALID_INDEX: a stream without a client, or not yet linked to a source.
inline constexpr std::uint32_t noClient = UINT32_MAX;
inline constexpr std::uint32_t noSource = UINT32_MAX;

// What a source is: a device's input (or a virtual one), or the monitor of an output, which plays
// back what the computer plays and is no audio input.
enum class SourceKind { input, monitor };

struct RecordingStream {
    std::uint32_t index = 0;          // the server's index of the stream
    std::uint32_t client = noClient;  // the index of its client, if it has one
    std::uint32_t source = noSource;  // the index of the source it records, once linked
    bool corked = false;              // paused by its client
    ProcessProperties properties;
    std::optional<SourceKind> sourceKind;  // set by the scan from the listed sources; absent if unlisted
};

struct RecordingSource {
    std::uint32_t index = 0;
    SourceKind kind = SourceKind::input;
};

struct RecordingClient {
    std::uint32_t index = 0;
    ProcessProperties properties;
};

// One reading of the server: its recording streams in the server's order, their clients and the
// sources.
struct RecordingSnapshot {
    std::vector<RecordingStream> streams;
    std::vector<RecordingClient> clients;
    std::vector<RecordingSource> sources;
};
