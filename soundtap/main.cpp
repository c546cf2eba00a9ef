// soundtap: streams what the computer plays to standard output as raw 48 kHz stereo float32 PCM
// until standard input ends.

#include "soundtap/capture-start.h"
#include "soundtap/standard-streams.h"

int main() {
    reserveStandardStreams();
    return runCapture(CaptureSettings{.sampleRate = 48000, .channelCount = 2});
}
