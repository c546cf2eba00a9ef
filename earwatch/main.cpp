// earwatch: reports, one JSON line per change, which processes take audio input.

#include <string_view>

#include "cli/program-arguments.h"
#include "earwatch/monitor-startup.h"

namespace {

constexpr std::string_view usage =
    "usage: earwatch\n"
    "       earwatch --help | --version\n"
    "\n"
    "Reports which processes record audio: one line of JSON on standard output per change of the\n"
    "set, the first at once, e.g. [{\"pid\":4242,\"bundleId\":\"org.example.Recorder\"}].\n"
    "Reads the audio server's recording streams (PulseAudio or PipeWire's pulse server) once a\n"
    "second. Close standard input to stop it.\n";

}  // namespace

// Requests other than run are answered here and give the exit status, so a call for help or the
// version never reaches the monitor, which resets SIGPIPE and scans at once. For a plain run the
// status is runMonitor's own.
int main(int argc, char** argv) {
    const auto request = bareProgramRequest(programArguments(argc, argv));
    if (request != QueltRequest::run) return answerCommandLine(request, "earwatch", usage);
    return runMonitor();
}
