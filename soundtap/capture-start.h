#pragma once
// Bringing the capture up, and the record that keeps it alive until the process ends.

#include <memory>

#include "soundtap/audio-output.h"
#include "soundtap/capture-service.h"
#include "soundtap/quit-signal.h"

struct CaptureSettings {
    int sampleRate = 48000;
    int channelCount = 2;
};

// The program's one state record: created by main, handed to every task, never freed.
struct CaptureHolder {
    CaptureSettings settings;
    std::shared_ptr<CaptureStream> stream;
    std::shared_ptr<AudioOutput> output;
    QuitSignal quit;
};

StreamConfiguration captureConfiguration(const CaptureSettings& settings);

// Lists the output devices, starts capturing the first, announces it on standard error, then
// watches standard input; any failure ends the process with its message.
void start(CaptureHolder& holder);
