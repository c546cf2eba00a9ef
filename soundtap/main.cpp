// soundtap: streams what the computer plays to standard output as raw 48 kHz stereo float32 PCM
// until standard input ends.

#include <cstdlib>
#include <thread>

#include "soundtap/capture-start.h"
#include "soundtap/standard-streams.h"

int main() {
    reserveStandardStreams();
    CaptureHolder holder;
    holder.settings = CaptureSettings{.sampleRate = 48000, .channelCount = 2};
    std::thread{start, std::ref(holder)}.detach();
    // Other threads may still be inside the audio library: end without running destructors.
    std::_Exit(waitForQuit(holder.quit));
}
