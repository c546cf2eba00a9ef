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

// The fragment asked for, about 100 ms: the shell reads the PCM as a stream and needs no lower
// latency. It is only the size in which the server hands over what it recorded: no latency is asked
// of the device, so the audio graph keeps the period its players chose. (PipeWire's pulse server
// makes the fragment the stream's latency; that is above the longest period it runs by default.)
inline constexpr std::uint32_t fragmentMilliseconds = 100;

// The record stream's buffer: fragments of `fragmentMilliseconds` in whole frames, everything else
// the server's default.
[[nodiscard]] pa_buffer_attr captureBufferAttributes(const CaptureSettings& settings);

// Main's body: runs the capture until it ends, frees what it made, and returns the exit status.
[[nodiscard]] int runCapture(CaptureSettings settings);
