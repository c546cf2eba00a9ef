#pragma once
// The scan for processes that take audio input, over one reading of the audio server: one user per
// process that has a recording stream that is not corked and records a source that is not an
// output's monitor. Streams of one pid are one user; streams without a pid, one user per client.
// Every failure is silent and local; nothing is kept from one call to the next.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "earwatch/mic-user.h"
#include "earwatch/recording-stream.h"

// The recording streams in the server's order, each property the stream lacks (absent or empty)
// taken from its client (native PipeWire recorders carry the process only on the client), and the
// kind of the source each records. Empty when the server could not be read.
[[nodiscard]] std::vector<RecordingStream> processObjectList(const std::optional<RecordingSnapshot>& snapshot);

enum class ScalarProperty { isRunningInput, processId };

// The stream's number: 1 or 0 for "is running input" (1: not corked, and its source is a listed
// input), the pid for "process id"; absent when the stream does not tell it (no pid, or one that is
// no 32-bit decimal number).
[[nodiscard]] std::optional<std::uint32_t> scalarProperty(const RecordingStream& stream, ScalarProperty property);

// "application.id", else "application.process.binary", else empty.
[[nodiscard]] std::string bundleID(const RecordingStream& stream);

// The processes that take audio input, each in the place of its first stream in the server's order.
[[nodiscard]] std::vector<MicUser> currentMicUsers(const std::optional<RecordingSnapshot>& snapshot);
