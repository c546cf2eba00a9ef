// soundtap: streams what the computer plays to standard output as raw 48 kHz stereo float32 PCM
// until standard input ends.

#include <string_view>
#include <unistd.h>

#include "cli/program-arguments.h"
#include "common/exit-codes.h"
#include "common/write-all.h"
#include "soundtap/capture.h"
#include "soundtap/standard-streams.h"

namespace {

constexpr std::string_view usage =
    "usage: soundtap\n"
    "       soundtap --help | --version\n"
    "\n"
    "Streams what the computer plays, from the monitor of the default output device (following\n"
    "the default when it changes), to standard output as raw 32-bit float little-endian PCM,\n"
    "2 interleaved channels, 48000 frames per second. Close standard input to stop it.\n";

}  // namespace

int main(int argc, char** argv) {
    const auto request = bareProgramRequest(programArguments(argc, argv));
    if (request != QueltRequest::run) return answerCommandLine(request, "soundtap", usage);
    if (const auto reserved = reserveStandardStreams(); !reserved) {
        // Standard error is open (that is what was being made sure of) or the line goes nowhere.
        (void)writeAll(STDERR_FILENO, "soundtap: не удалось начать захват: " + reserved.error() + "\n");
        return exitFailed;
    }
    return runCapture(CaptureSettings{.sampleRate = 48000, .channelCount = 2});
}
