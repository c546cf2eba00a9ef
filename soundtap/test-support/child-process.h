#pragma once
// Child processes for end-to-end tests and benchmarks: spawn with chosen standard streams, read
// their output against deadlines, wait for their end.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline deadlineIn(std::chrono::milliseconds span) {
    return std::chrono::steady_clock::now() + span;
}

// How a child's standard stream is set up.
enum class StreamKind { pipe, nullDevice, closed, handle };

struct StreamSetup {
    StreamKind kind = StreamKind::pipe;
    int handle = -1;  // a descriptor of ours handed over, for StreamKind::handle
};

struct ChildSetup {
    std::vector<std::string> arguments;  // the program first; looked up in PATH
    std::vector<std::string> environment;
    StreamSetup input;
    StreamSetup output;
    StreamSetup error;
};

// Every stream a pipe to us.
inline ChildSetup childSetup(std::vector<std::string> arguments, std::vector<std::string> environment) {
    ChildSetup setup;
    setup.arguments = std::move(arguments);
    setup.environment = std::move(environment);
    return setup;
}

struct ChildProcess {
    pid_t pid = -1;  // leads its own process group
    int input = -1;  // our ends of the pipes, -1 where none
    int output = -1;
    int error = -1;
};

struct ChildEnd {
    bool exited = false;  // else ended by a signal
    int status = -1;      // exit status, or the signal's number
    double cpuSeconds = 0;  // user and system time the child used
};

std::optional<ChildProcess> spawnChild(const ChildSetup& setup);

// Reads what arrives into `collected` until `done` says so, the stream ends, or the deadline
// passes. True when `done` was satisfied.
bool readUntil(int handle, std::string& collected, const std::function<bool(const std::string&)>& done,
               Deadline deadline);
std::string readToEnd(int handle, Deadline deadline);

std::optional<ChildEnd> waitForEnd(ChildProcess& child, Deadline deadline);
void closeInput(ChildProcess& child);
// Ends the child's whole process group (terminate, then kill) and closes our ends.
void stopChild(ChildProcess& child);
