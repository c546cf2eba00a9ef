// soundtap: streams what the computer plays to standard output as raw 48 kHz stereo float32 PCM
// until standard input ends.

#include <string_view>

#include "cli/program-arguments.h"
#include "soundtap/capture-start.h"
#include "soundtap/standard-streams.h"

namespace {

constexpr std::string_view usage =
    "usage: soundtap\n"
    "       soundtap --help | --version\n"
    "\n"
    "Streams what the computer plays, from the monitor of the default output device, to standard\n"
    "output as raw 32-bit float little-endian PCM, 2 interleaved channels, 48000 frames per\n"
    "second. Close standard input to stop it.\n";

}  // namespace

int main(int argc, char** argv) {
    const auto request = bareProgramRequest(programArguments(argc, argv));
    if (request != QueltRequest::run) return answerRequest(request, "soundtap", usage);
    reserveStandardStreams();
    return runCapture(CaptureSettings{.sampleRate = 48000, .channelCount = 2});
}
