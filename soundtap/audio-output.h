#pragma once
// The running capture: recorded fragments to standard output, the stream's end, and standard
// input's end, which stops the capture.

#include <cstddef>

#include <pulse/pulseaudio.h>

#include "soundtap/capture-start.h"

// Writes the whole frames of one recorded fragment as they are (libpulse already delivers
// interleaved float32); a hole in the recording (no data) goes out as that much silence. False
// when the write fails.
[[nodiscard]] bool writeFragment(const PcmWriter& writer, const void* data, std::size_t size, std::size_t frameBytes);

// libpulse callbacks; their user data is the CaptureHolder.
void onStreamRead(pa_stream* stream, std::size_t length, void* userdata);
void onStreamState(pa_stream* stream, void* userdata);
void onStandardInput(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags, void* userdata);
