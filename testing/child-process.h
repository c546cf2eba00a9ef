#pragma once
// Child processes for tests and benchmarks: started with a chosen environment and standard streams,
// each leading its own process group; output read within a window; every wait bounded. A
// ChildProcess owns its child: when it goes, the child's group is stopped (SIGTERM) and our ends closed.

#include <chrono>
#include <csignal>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// What a child's standard stream is connected to.
enum class ChildStream {
    devNull,  // /dev/null
    pipe,     // a pipe to us
    closed,   // nothing: the descriptor is closed in the child
    inherit,  // ours
    handle,   // a descriptor of ours named in the command
};

struct ChildCommand {
    std::vector<std::string> argv{};  // argv[0] is looked up in PATH
    // Changes to the environment the child starts from: set, or removed when absent.
    std::map<std::string, std::optional<std::string>> environment{};
    bool inheritEnvironment = true;  // start from ours; else from `environment` alone
    ChildStream input = ChildStream::devNull;
    ChildStream output = ChildStream::devNull;
    ChildStream error = ChildStream::devNull;
    // With ChildStream::handle: our descriptor that becomes the child's stream.
    int inputHandle = -1;
    int outputHandle = -1;
    int errorHandle = -1;
};

struct ChildProcess {
    pid_t pid = -1;            // leads its own process group; -1 once reaped
    int inputFd = -1;          // our end of its standard input, when piped
    int outputFd = -1;         // our end of its standard output, when piped
    int errorFd = -1;          // our end of its standard error, when piped
    std::string outputBuffer;  // read by readLineWithin but not yet taken as a line

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();
};

struct ChildExit {
    bool exited = false;    // else ended by a signal
    int status = -1;        // exit status, or the signal's number
    double cpuSeconds = 0;  // user and system time the child used
};

// The started child, or why it could not be started (the failing call and the system's words).
[[nodiscard]] std::expected<ChildProcess, std::string> spawnChild(const ChildCommand& command);

// The same for callers that only ask whether it started: absent when it could not, and the cause
// on our standard error.
[[nodiscard]] std::optional<ChildProcess> startChild(const ChildCommand& command);

// The next line of its standard output (without the line feed) if one arrives within the window.
[[nodiscard]] std::optional<std::string> readLineWithin(ChildProcess& child, std::chrono::milliseconds window);

// Reads what arrives into `collected` until `done` says so, the stream ends, or the window closes.
// True when `done` was satisfied.
bool readUntil(int fd, std::string& collected, const std::function<bool(const std::string&)>& done,
               std::chrono::milliseconds window);

// Everything the descriptor delivers until its end or the window closes.
[[nodiscard]] std::string readAllWithin(int fd, std::chrono::milliseconds window);

// How the child ended, once it did within the window; the child stays running otherwise.
[[nodiscard]] std::optional<ChildExit> waitExitWithin(ChildProcess& child, std::chrono::milliseconds window);

// Sends the signal to the child's process group and reaps the child (SIGKILL to the group after a
// few seconds if it is still there); closes our ends.
void stopChild(ChildProcess& child, int signal = SIGTERM);

void closeInput(ChildProcess& child);
void closeOutput(ChildProcess& child);

// True while the child has not been reaped.
[[nodiscard]] bool isRunning(const ChildProcess& child);

// A run to the end: its exit status (-1 when it could not start, was ended by a signal, or was
// still running when the window closed and was killed) and what it wrote.
struct ChildResult {
    int exitStatus = -1;
    std::string output;
    std::string errorOutput;
};
// Standard output and error are piped to us, whatever the command says.
[[nodiscard]] ChildResult runChild(ChildCommand command, std::chrono::milliseconds window);

// Reads the child's piped output (after what readLineWithin left) and error to their end and waits
// for it, all within the window; a child still running then is killed.
[[nodiscard]] ChildResult collectChild(ChildProcess& child, std::chrono::milliseconds window);
