#pragma once
// soundtap's one state record and the steps that bring the capture up: connect to the audio
// server, find the default output device, record its monitor. Everything runs in the callbacks
// of one libpulse main loop on the main thread, with the record as their user data.

#include <cstdint>
#include <string>
#include <string_view>
#include <unistd.h>

#include <pulse/pulseaudio.h>

#include "soundtap/frame-remainder.h"
#include "soundtap/pcm-writer.h"

struct CaptureSettings {
    int sampleRate = 48000;
    int channelCount = 2;
};

enum class CapturePhase { connecting, findingDevice, starting, capturing, stopping, ended };

// A record stream on the monitor of one output.
struct CaptureStream {
    pa_stream* stream = nullptr;  // owned: released by releaseStream
    std::string sink;             // the output whose monitor it records
    FrameRemainder remainder;     // the start of a frame whose rest has not arrived
};

struct CaptureHolder {
    CaptureSettings settings;
    PcmWriter writer{STDOUT_FILENO};
    pa_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    CaptureStream current;              // its frames go to standard output
    CaptureStream next;                 // on the new default output's monitor, until it records
    pa_io_event* input = nullptr;       // standard input, watched once capture runs
    pa_time_event* deadline = nullptr;  // of the step under way, or for finding another output
    int lostError = PA_ERR_TIMEOUT;     // why the last stream was lost, for the fatal line
    CapturePhase phase = CapturePhase::connecting;
    int exitStatus = 1;  // set when the run ends
};

// Frames per fragment: PipeWire's default period (1024 frames at 48 kHz, about 21 ms; PulseAudio's
// default fragment is 25 ms). Asking for less would make the whole audio graph run in shorter
// cycles for as long as the capture lasts.
inline constexpr std::uint32_t fragmentFrames = 1024;

// The record stream's buffer: fragments of `fragmentFrames`, everything else the server's default.
[[nodiscard]] pa_buffer_attr captureBufferAttributes(const CaptureSettings& settings);

// Connects to the audio server (never starting one); the rest of the start follows from there.
void start(CaptureHolder& holder);

// Opens `next` on the monitor of the output `sink` (replacing a `next` under way).
void openRecording(CaptureHolder& holder, const char* sink, const char* monitorSource);

// The one way the run ends: the main loop returns `status`. Later callbacks do nothing.
void quit(CaptureHolder& holder, int status);

// "soundtap: " + message + line feed on standard error, then the run ends with status 1. Only the
// first failure speaks; the caller returns at once.
void fail(CaptureHolder& holder, std::string_view message);

// Ends the run after the audio server reported `errorCode` (a libpulse error), with the message for
// how far the capture had come. While stopping, any end is the end that was asked for: status 0.
void failAt(CaptureHolder& holder, int errorCode);
void failWith(CaptureHolder& holder, const std::string& description);

// The step under way has this long from now; when it passes, the run ends as `failAt` says with
// `lostError`.
void setDeadline(CaptureHolder& holder, pa_usec_t after);
void clearDeadline(CaptureHolder& holder);

// Main's body: runs the capture until it ends, frees what it made, and returns the exit status.
[[nodiscard]] int runCapture(CaptureSettings settings);
