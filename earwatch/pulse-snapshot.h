#pragma once
// Reading the audio server's recording streams over libpulse, within a time budget.
//
// The link keeps one connection between reads (no results are kept): a read reconnects when the
// connection is gone, and drops it when the server does not answer in time, so a stalled or absent
// server costs at most the budget and the next read starts afresh. No server is ever spawned.

#include <chrono>
#include <memory>
#include <optional>

#include "earwatch/recording-stream.h"

struct pa_mainloop;
struct pa_context;

struct PulseMainloopFree {
    void operator()(pa_mainloop* mainloop) const;
};
struct PulseContextRelease {
    void operator()(pa_context* context) const;
};

struct PulseLink {
    std::unique_ptr<pa_mainloop, PulseMainloopFree> mainloop;
    std::unique_ptr<pa_context, PulseContextRelease> context;  // released before the main loop
};

// Long enough for a busy local server, short enough that one scan stays well inside its second.
inline constexpr std::chrono::milliseconds pulseReadBudget{250};

// The server's recording streams in the server's order, with their clients and the sources;
// absent when the server cannot be reached
// or does not answer within the budget.
[[nodiscard]] std::optional<RecordingSnapshot> readRecordingSnapshot(
    PulseLink& link, std::chrono::milliseconds budget = pulseReadBudget);
