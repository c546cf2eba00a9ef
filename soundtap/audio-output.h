#pragma once
// The capture's receiver: turns every delivered audio buffer into one interleaved PCM chunk on
// standard output, and ends the process when the running stream fails.

#include <cstddef>

#include "soundtap/capture-service.h"
#include "soundtap/pcm-writer.h"
#include "soundtap/quit-signal.h"

struct AudioOutput final : StreamOutput, StreamDelegate {
    std::size_t channelCount;
    PcmWriter writer;
    QuitSignal* quit;

    AudioOutput(std::size_t outputChannelCount, PcmWriter pcmWriter, QuitSignal& quitSignal)
        : channelCount{outputChannelCount}, writer{pcmWriter}, quit{&quitSignal} {}

    void didOutputSampleBuffer(const SampleBuffer& buffer, StreamOutputType type) override;
    void didStopWithError(const CaptureError& error) override;
};
