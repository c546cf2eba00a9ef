// quelt-demo-backend: a stand-in for the Quelt backend on 127.0.0.1 (see --help).
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/demo-backend/demo-options.h"
#include "tools/demo-backend/demo-server.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto options = parseDemoOptions(arguments);
    if (!options) {
        std::fprintf(stderr, "quelt-demo-backend: %s (see --help)\n", options.error().c_str());
        return 2;
    }
    if (options->action == DemoAction::showHelp) {
        std::fputs(demoHelpText().c_str(), stdout);
        return 0;
    }
    return runDemoBackend(*options);
}
