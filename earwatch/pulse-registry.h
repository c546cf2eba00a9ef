#pragma once
// The audio process registry over the audio server's recording streams: one process object per
// stream. "is running input" = the stream exists and is not corked; the pid comes from
// "application.process.id"; the bundle identifier is "application.id", else
// "application.process.binary", else there is none.
//
// The process object list's size query takes a fresh snapshot of the streams; the list query and
// the per-object queries of the same scan answer from it. No snapshot (no server) fails the list.

#include <functional>
#include <optional>
#include <vector>

#include "earwatch/audio-property.h"
#include "earwatch/recording-stream.h"

using RecordingSnapshotSource = std::function<std::optional<std::vector<RecordingStream>>()>;

struct PulseRegistry final : AudioPropertyProvider {
    RecordingSnapshotSource takeSnapshot;
    std::optional<std::vector<RecordingStream>> snapshot;  // the current scan's streams

    explicit PulseRegistry(RecordingSnapshotSource source) : takeSnapshot(std::move(source)) {}

    PropertyStatus dataSize(AudioObjectId object, const PropertyAddress& address, std::uint32_t qualifierSize,
                            const void* qualifier, std::uint32_t& outSize) override;
    PropertyStatus data(AudioObjectId object, const PropertyAddress& address, std::uint32_t qualifierSize,
                        const void* qualifier, std::uint32_t& ioSize, void* outData) override;
};

// The process object of a stream: never 0, nor the system object 1. (Stream indices never come
// near the top of the range; the server hands them out counting from 0.)
constexpr AudioObjectId streamObject(std::uint32_t streamIndex) {
    return streamIndex + 2;
}
