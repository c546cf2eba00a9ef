#pragma once
// Recording streams for unit tests, listed positionally: index, pid, application id, binary.

#include <optional>
#include <string>
#include <utility>

#include "earwatch/recording-stream.h"

[[nodiscard]] inline RecordingStream recordingStream(std::uint32_t index, std::optional<std::string> pid,
                                                     std::optional<std::string> appId,
                                                     std::optional<std::string> binary, bool corked = false) {
    return RecordingStream{index, noClient, corked,
                           ProcessProperties{std::move(pid), std::move(appId), std::move(binary)}};
}

// A stream that names its own process, as libpulse clients' streams do.
[[nodiscard]] inline RecordingStream recorder(std::uint32_t index, int pid, std::string bundleId) {
    return recordingStream(index, std::to_string(pid), std::move(bundleId), std::nullopt);
}
