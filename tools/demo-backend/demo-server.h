#pragma once
// The demo backend on a socket: cpp-httplib on 127.0.0.1 in front of handleRequest.

#include "tools/demo-backend/demo-options.h"

// Serves until SIGINT or SIGTERM; the process's exit status: 0 after such a stop, 1 when it cannot
// start. Prints the origin as the first line on standard output once requests are accepted.
[[nodiscard]] int runDemoBackend(const DemoOptions& options);
