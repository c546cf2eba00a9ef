#include "widget/host/serve-command.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <pthread.h>
#include <string>

#include "cli/program-arguments.h"
#include "widget/backend/http-engine.h"
#include "widget/host/widget-host.h"
#include "common/system-error.h"
#include "common/exit-codes.h"

namespace {

constexpr QueltOption serveOptions[] = {{"--port", true}};
constexpr QueltCommand serveLine{
    "quelt-widgets serve",
    "usage: quelt-widgets serve [--port N]\n"
    "\n"
    "Runs the widget host on 127.0.0.1 until SIGINT or SIGTERM: the gallery at /, each placed\n"
    "widget at /widget/small, /widget/medium, /widget/large and /widget/extraLarge. Prints the\n"
    "gallery's URL as the first line on standard output. Only the user who started it is served.\n"
    "\n"
    "options:\n"
    "  --port N   listen on port N, from 0 to 65535 (default 0: any free port)\n",
    serveOptions};

// A port number in decimal, 0 to 65535.
[[nodiscard]] std::optional<int> parsePort(std::string_view text) {
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
        if (port > 65535) return std::nullopt;
    }
    return text.empty() ? std::nullopt : std::optional{port};
}

// Blocked in every thread the host starts, so that only the main thread takes them, by sigwait.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

int serveCommand(std::span<const std::string_view> arguments) {
    auto given = readCommandLine(arguments, serveLine);
    if (!given) return given.error();
    auto port = parsePort(given->value("--port").value_or("0"));
    if (!port) {
        return reportMisuse(serveLine.name,
                            "invalid port '" + std::string(*given->value("--port")) + "': expected 0 to 65535");
    }
    auto signals = stopSignals();
    // Blocked before any thread starts, so that every thread inherits the mask.
    if (int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) {
        std::fprintf(stderr, "quelt-widgets: %s\n", systemErrorText("pthread_sigmask", error).c_str());
        return exitFailed;
    }
    std::signal(SIGPIPE, SIG_IGN);  // a page closed mid-answer must not end the host

    // The program's edge: the engine and the container folder are made here and handed down; the
    // engine goes (and its thread is joined) after the host.
    HttpEngine engine;
    HostOptions options;
    options.port = *port;
    auto host = startHost(options, providerServices(engine, containerFolderFrom(processPathEnvironment())));
    if (!host) {
        std::fprintf(stderr, "quelt-widgets: %s\n", host.error().c_str());
        return exitFailed;
    }
    std::printf("%s\n", host->url.c_str());
    std::fflush(stdout);
    if (!host->reloadSocketNotice.empty())
        std::fprintf(stderr, "quelt-widgets: %s\n", host->reloadSocketNotice.c_str());

    int received = 0;
    // sigwait fails only for a signal set it cannot wait on, which this one is not: stop anyway.
    if (int error = sigwait(&signals, &received); error != 0)
        std::fprintf(stderr, "quelt-widgets: %s\n", systemErrorText("sigwait", error).c_str());
    shutDownTransfers(engine);  // a backend that hangs must not hold the shutdown for a minute
    stopHost(*host);
    return exitOk;
}
