#pragma once
// The running capture: the current stream's fragments to standard output (libpulse already
// delivers interleaved float32, written as it comes), the streams' states, and standard input's
// end, which stops the capture.

#include <cstddef>

#include <pulse/pulseaudio.h>

#include "soundtap/capture-start.h"

// libpulse callbacks; their user data is the CaptureHolder.
void onStreamRead(pa_stream* stream, std::size_t length, void* userdata);
void onStreamState(pa_stream* stream, void* userdata);
void onStandardInput(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags, void* userdata);
