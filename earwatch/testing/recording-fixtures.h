#pragma once
// Recording streams for unit tests, listed positionally: index, pid, application id, binary. They
// record `microphone` unless moved to another source; `snapshotOf` lists both fixture sources.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "earwatch/recording-stream.h"

inline constexpr std::uint32_t microphone = 1;
inline constexpr std::uint32_t outputMonitor = 2;

[[nodiscard]] inline RecordingStream recordingStream(std::uint32_t index, std::optional<std::string> pid,
                                                     std::optional<std::string> appId,
                                                     std::optional<std::string> binary, bool corked = false) {
    return RecordingStream{.index = index,
                           .client = noClient,
                           .source = microphone,
                           .corked = corked,
                           .properties = ProcessProperties{std::move(pid), std::move(appId), std::move(binary)},
                           .sourceKind = std::nullopt};
}

// A stream that names its own process, as libpulse clients' streams do.
[[nodiscard]] inline RecordingStream recorder(std::uint32_t index, int pid, std::string bundleId) {
    return recordingStream(index, std::to_string(pid), std::move(bundleId), std::nullopt);
}

[[nodiscard]] inline RecordingStream recordingFrom(RecordingStream stream, std::uint32_t source) {
    stream.source = source;
    return stream;
}

// A reading with the streams and clients given and the two fixture sources.
[[nodiscard]] inline RecordingSnapshot snapshotOf(std::vector<RecordingStream> streams,
                                                  std::vector<RecordingClient> clients = {}) {
    return RecordingSnapshot{std::move(streams),
                             std::move(clients),
                             {{microphone, SourceKind::input}, {outputMonitor, SourceKind::monitor}}};
}
