#pragma once
// A private PulseAudio server with one null sink, for end-to-end tests and benchmarks: its own
// runtime directory (mode 0700, also used as HOME so cookies stay private), stopped by its pid.

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <string>

#include "earwatch/testing/child-process.h"

struct PulseServer {
    std::string runtimeDir;
    std::string sinkName = "earwatch_sink";
    ChildProcess process;  // pid -1 while stopped
};

// A fresh private runtime directory under TMPDIR (or /tmp); empty text when it cannot be made.
std::string makePrivateRuntimeDir();

// The environment for the server's clients: its runtime directory and socket, nothing inherited.
std::map<std::string, std::optional<std::string>> pulseClientEnvironment(const std::string& runtimeDir);

// Starts the server in the runtime directory and waits until its sink is there.
bool startPulseServer(PulseServer& server, std::chrono::milliseconds window = std::chrono::seconds(15));

void stopPulseServer(PulseServer& server, int signal = SIGTERM);

// Stops the server and removes its runtime directory.
void removePulseServer(PulseServer& server);

// A `parec` client recording the null sink's monitor, its data thrown away.
std::optional<ChildProcess> startRecorder(const PulseServer& server);
