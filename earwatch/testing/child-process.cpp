/*
 * Spawns child processes with their standard streams on pipes, on /dev/null or shared with the
 * parent, and bounds the reads and waits by steady-clock deadlines. startChild returns a
 * ChildProcess holding the pid and our pipe ends, which the other functions then use up.
 * readLineWithin keeps surplus bytes in outputBuffer between calls, and waitExitWithin sets pid to
 * -1 once the child is reaped. That -1 tells stopChild and isRunning that nothing is left to
 * signal. runChild chains the steps for a command that runs to its end.
 */
#include "earwatch/testing/child-process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Applies the changes on top of this process's own variables: an absent value drops the name, a
// present one adds or replaces it. The map leaves one entry per name.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
    return out;
}

// The pointers lead into the strings of `texts`, which must outlive the result and stay unchanged.
// The closing null marks the end of the list for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Connects the child's descriptor `target`; returns our end of a pipe, or -1.
int arrange(posix_spawn_file_actions_t& actions, ChildStream stream, int target, bool childReads,
            std::vector<int>& closeAfterSpawn) {
    if (stream == ChildStream::inherit) return -1;
    if (stream == ChildStream::devNull) {
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", childReads ? O_RDONLY : O_WRONLY, 0);
        return -1;
    }
    int ends[2];
    // Close-on-exec keeps our end out of this child and later ones; a stray copy of a write end
    // would hold back end of file from its reader. The copy that dup2 makes at `target` lacks the
    // flag and so survives the exec.
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    const int childEnd = childReads ? ends[0] : ends[1];
    const int ourEnd = childReads ? ends[1] : ends[0];
    posix_spawn_file_actions_adddup2(&actions, childEnd, target);
    // The parent has to close its copy after the spawn, or reading an output pipe would not end
    // when the child exits.
    closeAfterSpawn.push_back(childEnd);
    return ourEnd;
}

// Clamped at zero because poll takes a negative timeout as "wait forever".
Clock::duration leftUntil(Clock::time_point deadline) {
    return std::max(Clock::duration::zero(), deadline - Clock::now());
}

int millisecondsLeft(Clock::time_point deadline) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(leftUntil(deadline)).count());
}

}  // namespace

std::optional<ChildProcess> startChild(const ChildCommand& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> childEnds;
    ChildProcess child;
    child.inputFd = arrange(actions, command.input, STDIN_FILENO, true, childEnds);
    child.outputFd = arrange(actions, command.output, STDOUT_FILENO, false, childEnds);
    child.errorFd = arrange(actions, command.error, STDERR_FILENO, false, childEnds);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default in the
    // child even if this process ignores it.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments = command.argv;
    std::vector<std::string> environment = mergedEnvironment(command.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const int spawned = posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : childEnds) ::close(fd);
    if (spawned != 0) {
        for (const int fd : {child.inputFd, child.outputFd, child.errorFd}) {
            if (fd >= 0) ::close(fd);
        }
        return std::nullopt;
    }
    return child;
}

std::optional<std::string> readLineWithin(ChildProcess& child, std::chrono::milliseconds window) {
    const Clock::time_point deadline = Clock::now() + window;
    for (;;) {
        // The buffer is searched before the descriptor is polled: if one read brings "1\n2\n",
        // this call returns "1" and the next returns "2" without another read.
        const auto lineEnd = child.outputBuffer.find('\n');
        if (lineEnd != std::string::npos) {
            std::string line = child.outputBuffer.substr(0, lineEnd);
            child.outputBuffer.erase(0, lineEnd + 1);
            return line;
        }
        if (child.outputFd < 0) return std::nullopt;
        pollfd ready{child.outputFd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, millisecondsLeft(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = ::read(child.outputFd, buffer, sizeof buffer);
        // At end of file or on an error, an unfinished last line stays in outputBuffer and is not
        // returned.
        if (got <= 0) return std::nullopt;
        child.outputBuffer.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string readAllWithin(int fd, std::chrono::milliseconds window) {
    const Clock::time_point deadline = Clock::now() + window;
    std::string out;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, millisecondsLeft(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return out;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return out;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<int> waitExitWithin(ChildProcess& child, std::chrono::milliseconds window) {
    if (child.pid <= 0) return std::nullopt;
    const Clock::time_point deadline = Clock::now() + window;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(child.pid, &status, WNOHANG);
        if (reaped == child.pid) {
            // Once reaped, the number may be given to another process, so it must not be signalled
            // or waited for again.
            child.pid = -1;
            // This is the raw wait status: a clean exit is 0, but exit code 1 reads as 256 on
            // Linux, so take it apart with WIFEXITED and WEXITSTATUS.
            return status;
        }
        if (reaped < 0 && errno != EINTR) return std::nullopt;
        // Checked after waitpid, so a window of zero still looks once; startPulseServer uses that
        // as a poll.
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void stopChild(ChildProcess& child, int signal) {
    if (child.pid <= 0) return;
    ::kill(child.pid, signal);
    // Waiting also reaps, so a child that obeys the first signal leaves no zombie and is not sent
    // SIGKILL.
    if (waitExitWithin(child, std::chrono::seconds(1))) return;
    ::kill(child.pid, SIGKILL);
    waitExitWithin(child, std::chrono::seconds(5));
}

void closeInput(ChildProcess& child) {
    if (child.inputFd >= 0) ::close(child.inputFd);
    child.inputFd = -1;
}

void closeOutput(ChildProcess& child) {
    if (child.outputFd >= 0) ::close(child.outputFd);
    child.outputFd = -1;
}

bool isRunning(const ChildProcess& child) {
    return child.pid > 0;
}

std::optional<ChildResult> runChild(ChildCommand command, std::chrono::milliseconds window) {
    command.output = ChildStream::pipe;
    std::optional<ChildProcess> child = startChild(command);
    if (!child) return std::nullopt;
    ChildResult result;
    // Read before waiting: a child that fills the pipe blocks until someone drains it and would
    // not exit.
    result.output = readAllWithin(child->outputFd, window);
    closeOutput(*child);
    const std::optional<int> status = waitExitWithin(*child, window);
    if (!status) {
        stopChild(*child, SIGKILL);
        return std::nullopt;
    }
    result.status = *status;
    return result;
}
