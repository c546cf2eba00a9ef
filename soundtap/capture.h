#pragma once
// soundtap's capture: what the computer plays, from the monitor of the default output device, to
// standard output. One state record, the libpulse callbacks that work on it on the main thread, and
// the run.

#include <cstdint>

#include <pulse/pulseaudio.h>

struct CaptureSettings {
    int sampleRate = 48000;
    int channelCount = 2;
};

// Frames per fragment: PipeWire's default period (1024 frames at 48 kHz, about 21 ms; PulseAudio's
// default fragment is 25 ms). Asking for less would make the whole audio graph run in shorter
// cycles for as long as the capture lasts.
inline constexpr std::uint32_t fragmentFrames = 1024;

// The record stream's buffer: fragments of `fragmentFrames`, everything else
// the server's default.
[[nodiscard]] pa_buffer_attr captureBufferAttributes(const CaptureSettings& settings);

// Main's body: runs the capture until it ends, frees what it made, and returns the exit status.
[[nodiscard]] int runCapture(CaptureSettings settings);
