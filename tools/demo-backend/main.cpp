// quelt-demo-backend: a stand-in for the Quelt backend on 127.0.0.1 (see --help).
#include "cli/program-arguments.h"
#include "tools/demo-backend/demo-options.h"
#include "tools/demo-backend/demo-server.h"

// Parses the command line and picks one of four endings, whose result becomes the exit code: a
// misuse report, the help text, the version, or the backend itself. Options are dereferenced only
// after the error case has returned.
int main(int argc, char** argv) {
    const auto arguments = programArguments(argc, argv);
    auto options = parseDemoOptions(arguments);
    if (!options) return reportMisuse("quelt-demo-backend", options.error());
    if (options->action == DemoAction::showHelp) {
        return answerCommandLine({QueltRequest::help}, "quelt-demo-backend", demoHelpText());
    }
    if (options->action == DemoAction::showVersion) {
        return answerCommandLine({QueltRequest::version}, "quelt-demo-backend", demoHelpText());
    }
    return runDemoBackend(*options);
}
