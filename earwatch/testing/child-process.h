#pragma once
// Child processes for end-to-end tests and benchmarks: spawn with a chosen environment and standard
// streams, read their output within a time window, wait for them with a bound.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// What a child's standard stream is connected to.
enum class ChildStream { inherit, devNull, pipe };

struct ChildCommand {
    std::vector<std::string> argv;                                 // argv[0] is looked up in PATH
    std::map<std::string, std::optional<std::string>> environment;  // set, or removed when absent
    ChildStream input = ChildStream::devNull;
    ChildStream output = ChildStream::devNull;
    ChildStream error = ChildStream::devNull;
};

struct ChildProcess {
    pid_t pid = -1;
    int inputFd = -1;   // our end of its standard input, when piped
    int outputFd = -1;  // our end of its standard output, when piped
    int errorFd = -1;   // our end of its standard error, when piped
    std::string outputBuffer;  // read but not yet taken as lines
};

// The started child; absent when it could not be started.
std::optional<ChildProcess> startChild(const ChildCommand& command);

// The next line of its standard output (without the line feed) if one arrives within the window.
std::optional<std::string> readLineWithin(ChildProcess& child, std::chrono::milliseconds window);

// Everything the descriptor delivers until its end or the window closes.
std::string readAllWithin(int fd, std::chrono::milliseconds window);

// The wait status once the child ended within the window; the child stays running otherwise.
std::optional<int> waitExitWithin(ChildProcess& child, std::chrono::milliseconds window);

// Sends the signal and reaps the child (SIGKILL after a second if it is still there).
void stopChild(ChildProcess& child, int signal);

void closeInput(ChildProcess& child);
void closeOutput(ChildProcess& child);

// True while the child has not ended (it is not reaped).
bool isRunning(const ChildProcess& child);

// Runs to the end and gives the exit status and standard output; absent if it takes longer than the window.
struct ChildResult {
    int status = -1;
    std::string output;
};
std::optional<ChildResult> runChild(ChildCommand command, std::chrono::milliseconds window);
