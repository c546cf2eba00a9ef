#pragma once
// The server's default output device and its changes: soundtap records the monitor of whichever
// output is the default. This watch only asks and answers; what the capture does with an answer is
// the capture's.

#include <expected>
#include <string>

#include <pulse/pulseaudio.h>

struct DefaultOutput {
    std::string sink;           // the output's name
    std::string monitorSource;  // the source that plays back what the output plays
};

// The default output, or the libpulse error of the question (PA_ERR_NOENTITY: there is none).
using DefaultOutputAnswer = std::expected<DefaultOutput, int>;

struct DefaultOutputWatch {
    pa_context* context = nullptr;
    void (*answer)(const DefaultOutputAnswer& answer, void* userdata) = nullptr;
    void* userdata = nullptr;
};

// Subscribes to changes of the server (whose default output is one of its settings) and of outputs
// coming and going; each asks again. False when the server refused. The watch must stay where it is
// until `stopWatchingDefaultOutput`.
[[nodiscard]] bool watchDefaultOutput(DefaultOutputWatch& watch);

// Asks the server for its default output; the watch's `answer` receives it. An output without a
// monitor is no answer. False when the question could not be sent.
[[nodiscard]] bool askDefaultOutput(DefaultOutputWatch& watch);

// No more answers from changes of the server.
void stopWatchingDefaultOutput(DefaultOutputWatch& watch);
