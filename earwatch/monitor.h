#pragma once
// The monitor's state and its steps: scan, compare with the last change key, write a line.

#include <mutex>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "earwatch/audio-property.h"
#include "earwatch/change-key.h"
#include "earwatch/mic-user.h"

inline constexpr std::string_view monitorQueueLabel = "ru.quelt.mic-monitor";
inline constexpr std::string_view startLine = "earwatch: monitoring started\n";

struct MonitorState {
    AudioPropertyProvider& registry;
    int outputFd = STDOUT_FILENO;
    std::optional<ChangeKey> lastPayload;  // absent until the first line
    std::timed_mutex outputLock;           // held while a line goes out

    explicit MonitorState(AudioPropertyProvider& source, int output = STDOUT_FILENO)
        : registry(source), outputFd(output) {}
};

enum class OutputState { open, broken };

// Scans, and writes the users when their change key differs from the last one written.
OutputState rescan(MonitorState& state);

// Writes the users in report order as one JSON line, JSON and line feed in one write.
OutputState emit(MonitorState& state, std::vector<MicUser> users);

// "earwatch: " + message + line feed on standard error, then the process ends with status 1.
[[noreturn]] void fail(std::string_view message);

// Ends the process with the status, once a line that is going out has gone (bounded wait, in case
// the reader stopped reading). All output is written unbuffered, so nothing is left to flush.
[[noreturn]] void endProcess(MonitorState& state, int status);
