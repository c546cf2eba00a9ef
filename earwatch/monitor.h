#pragma once
// The monitor's state and its steps: scan, compare with the last change key, write a line.

#include <functional>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "earwatch/change-key.h"
#include "earwatch/mic-user.h"
#include "earwatch/recording-stream.h"

inline constexpr std::string_view startLine = "earwatch: monitoring started\n";

// One reading of the audio server; absent when it cannot be read.
using RecordingSnapshotSource = std::function<std::optional<RecordingSnapshot>()>;

// The program's one state record.
struct MonitorState {
    RecordingSnapshotSource takeSnapshot;
    int outputFd = STDOUT_FILENO;
    std::optional<ChangeKey> lastPayload;  // absent until the first line
    int inputFd = -1;                      // watched while a line waits for room, once set
};

enum class OutputState { open, broken, inputEnded };

// Scans, and writes the users when their change key differs from the last one written.
[[nodiscard]] OutputState rescan(MonitorState& state);

// Writes the users in report order as one JSON line, JSON and line feed in one write. While the
// output has no room, the end of the watched input ends the wait (`inputEnded`).
[[nodiscard]] OutputState emit(MonitorState& state, std::vector<MicUser> users);

// "earwatch: " + message + line feed on standard error; the run then ends with status 1.
void reportFailure(std::string_view message);
