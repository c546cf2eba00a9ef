/*
 * Runs child processes through posix_spawn and ties each to a ChildProcess that owns its pid and
 * our pipe ends. spawnChild turns the wanted streams into file actions, builds the environment and
 * spawns; the readers then poll the pipes against a steady-clock deadline, and waitExitWithin
 * reaps. A pid or descriptor of -1 means there is none, so stopChild, the destructor and the moves
 * can meet a child that is already stopped or moved from. Reaping sets the pid to -1, after which
 * its group is no longer signalled.
 */
#include "testing/child-process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "common/system-error.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Merges by name in a map, so a change in the command replaces the inherited value instead of
// adding a second entry. With A=1 and B=2 inherited, {A: "3", B: absent} gives just "A=3". An
// empty value still sets the variable, as "A=".
std::vector<std::string> environmentOf(const ChildCommand& command) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; command.inheritEnvironment && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : command.environment) {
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

// The pointers lead into `texts`, which must outlive the spawn call unchanged; the closing null
// marks the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Connects the child's descriptor `target`; our end of a pipe, or -1 when there is none.
std::expected<int, std::string> arrange(posix_spawn_file_actions_t& actions, ChildStream stream, int handle, int target,
                                        bool childReads, std::vector<int>& closeAfterSpawn) {
    int failed = 0;
    switch (stream) {
    case ChildStream::inherit:
        return -1;
    case ChildStream::devNull:
        failed = posix_spawn_file_actions_addopen(&actions, target, "/dev/null", childReads ? O_RDONLY : O_WRONLY, 0);
        break;
    case ChildStream::closed:
        failed = posix_spawn_file_actions_addclose(&actions, target);
        break;
    case ChildStream::handle:
        failed = posix_spawn_file_actions_adddup2(&actions, handle, target);
        break;
    case ChildStream::pipe: {
        int ends[2];
        // Close-on-exec keeps both ends out of this and any other child started meanwhile; the
        // copy that dup2 makes at `target` does not carry the flag and stays open.
        if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(systemErrorText("pipe2", errno));
        const int childEnd = childReads ? ends[0] : ends[1];
        const int ourEnd = childReads ? ends[1] : ends[0];
        // Noted before the next step can fail, so the caller closes it either way. Our end has no
        // owner yet, hence the close below on failure.
        closeAfterSpawn.push_back(childEnd);
        failed = posix_spawn_file_actions_adddup2(&actions, childEnd, target);
        if (failed != 0) {
            ::close(ourEnd);
            break;
        }
        return ourEnd;
    }
    }
    if (failed != 0) return std::unexpected(systemErrorText("posix_spawn_file_actions", failed));
    return -1;
}

// Spawn attributes: the child leads its own process group and starts with SIGPIPE at its default.
[[nodiscard]] int setSpawnAttributes(posix_spawnattr_t& attributes) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // Group 0 means a new group numbered like the child's pid, which is what lets stopChild signal
    // -pid. Both settings count only because the flags below name them.
    if (const int failed = posix_spawnattr_setpgroup(&attributes, 0)) return failed;
    // An ignored signal stays ignored across exec, so without this a child of a process that
    // ignores SIGPIPE would get write errors instead of ending when its reader goes.
    if (const int failed = posix_spawnattr_setsigdefault(&attributes, &defaults)) return failed;
    return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
}

// The three streams arranged in `actions`; our ends in `child`. The child's ends go into
// `childEnds` for the caller to close after the spawn (also when this fails).
[[nodiscard]] std::expected<void, std::string> arrangeStreams(posix_spawn_file_actions_t& actions,
                                                              const ChildCommand& command, ChildProcess& child,
                                                              std::vector<int>& childEnds) {
    const struct {
        ChildStream stream;
        int handle;
        int target;
        bool childReads;
        int& ours;
    } streams[] = {
        {command.input, command.inputHandle, STDIN_FILENO, true, child.inputFd},
        {command.output, command.outputHandle, STDOUT_FILENO, false, child.outputFd},
        {command.error, command.errorHandle, STDERR_FILENO, false, child.errorFd},
    };
    for (const auto& stream : streams) {
        const auto ours = arrange(actions, stream.stream, stream.handle, stream.target, stream.childReads, childEnds);
        if (!ours) return std::unexpected(ours.error());
        // Stored at once through the reference into `child`, so when a later stream fails, the
        // ends opened so far are closed by its destructor.
        stream.ours = *ours;
    }
    return {};
}

// Kept within 0 to 1000: a negative timeout would make poll wait without end, and the cap keeps
// the cast in range. Callers loop, so 2.5 s left becomes waits of about 1000, 1000 and 500 ms.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
}

// Polls for input until the deadline; 1 when there is some (or the end), 0 when the time is up.
int awaitInput(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // Polled at least once even when the deadline has passed, so input that is already there
        // is still found. An error gives -1, which callers treat like running out of time.
        const int polled = ::poll(&ready, 1, millisecondsLeft(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return -1;
        if (polled > 0) return 1;
        if (Clock::now() >= deadline) return 0;
    }
}

// Appends one read's worth to `collected`; false at the end of the stream or on an error.
[[nodiscard]] bool readSome(int fd, std::string& collected) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        collected.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
}

// Whole seconds and microseconds are summed apart: 1.7 s user and 0.5 s system give 1 + 1200000 /
// 1e6 = 2.2.
double cpuSecondsOf(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads standard output and error until both end or the deadline passes.
void drainBoth(ChildProcess& child, ChildResult& result, Clock::time_point deadline) {
    pollfd fds[2] = {{child.outputFd, POLLIN, 0}, {child.errorFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errorOutput};
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && Clock::now() < deadline) {
        const int polled = ::poll(fds, 2, millisecondsLeft(deadline));
        if (polled < 0 && errno != EINTR) return;
        if (polled <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            // poll skips negative descriptors, so an ended stream drops out. Only this local copy
            // changes; the descriptor itself stays with `child` until stopChild closes it.
            if (!readSome(fds[i].fd, *sinks[i])) fds[i].fd = -1;
        }
    }
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      inputFd(std::exchange(other.inputFd, -1)),
      outputFd(std::exchange(other.outputFd, -1)),
      errorFd(std::exchange(other.errorFd, -1)),
      outputBuffer(std::move(other.outputBuffer)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this == &other) return *this;
    // The child held so far is ended before its fields are overwritten, or nobody would reap it.
    // This can block for seconds if it ignores SIGTERM.
    stopChild(*this, SIGTERM);
    pid = std::exchange(other.pid, -1);
    inputFd = std::exchange(other.inputFd, -1);
    outputFd = std::exchange(other.outputFd, -1);
    errorFd = std::exchange(other.errorFd, -1);
    outputBuffer = std::move(other.outputBuffer);
    return *this;
}

ChildProcess::~ChildProcess() { stopChild(*this, SIGTERM); }

std::expected<ChildProcess, std::string> spawnChild(const ChildCommand& command) {
    if (command.argv.empty()) return std::unexpected("no program to run");
    posix_spawn_file_actions_t actions;
    if (const int failed = posix_spawn_file_actions_init(&actions)) {
        return std::unexpected(systemErrorText("posix_spawn_file_actions_init", failed));
    }
    posix_spawnattr_t attributes;
    if (const int failed = posix_spawnattr_init(&attributes)) {
        posix_spawn_file_actions_destroy(&actions);
        return std::unexpected(systemErrorText("posix_spawnattr_init", failed));
    }
    std::vector<int> childEnds;
    ChildProcess child;  // closes our ends if the spawn fails
    std::expected<void, std::string> result = arrangeStreams(actions, command, child, childEnds);
    if (const int failed = result ? setSpawnAttributes(attributes) : 0) {
        result = std::unexpected(systemErrorText("posix_spawnattr", failed));
    }
    if (result) {
        // The C interface wants writable strings, so these copies are made; they live until the
        // spawn call has returned.
        std::vector<std::string> arguments = command.argv;
        std::vector<std::string> environment = environmentOf(command);
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);
        if (const int failed = posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv.data(), envp.data())) {
            // The pid is unspecified after a failed spawn, and the destructor would signal
            // whatever group it named.
            child.pid = -1;
            result = std::unexpected(systemErrorText("posix_spawnp " + command.argv[0], failed));
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Needed on success too: while we hold the write end of an output pipe, reading it would never
    // reach the end.
    for (const int fd : childEnds) ::close(fd);
    if (!result) return std::unexpected(std::move(result.error()));
    return child;
}

std::optional<ChildProcess> startChild(const ChildCommand& command) {
    std::expected<ChildProcess, std::string> child = spawnChild(command);
    if (child) return std::move(*child);
    std::fprintf(stderr, "startChild: %s\n", child.error().c_str());
    return std::nullopt;
}

// Looks in the buffer before reading, since one read may bring several lines: "a\nb\nc" yields
// "a", then "b" without another read, while "c" waits in outputBuffer for its line feed. If the
// stream ends first, it stays there and the result is absent.
std::optional<std::string> readLineWithin(ChildProcess& child, std::chrono::milliseconds window) {
    const Clock::time_point deadline = Clock::now() + window;
    for (;;) {
        const auto lineEnd = child.outputBuffer.find('\n');
        if (lineEnd != std::string::npos) {
            std::string line = child.outputBuffer.substr(0, lineEnd);
            child.outputBuffer.erase(0, lineEnd + 1);
            return line;
        }
        if (child.outputFd < 0 || awaitInput(child.outputFd, deadline) <= 0) return std::nullopt;
        if (!readSome(child.outputFd, child.outputBuffer)) return std::nullopt;
    }
}

bool readUntil(int fd, std::string& collected, const std::function<bool(const std::string&)>& done,
               std::chrono::milliseconds window) {
    const Clock::time_point deadline = Clock::now() + window;
    // `done` sees all of `collected`, including what the caller put in, so it may be satisfied
    // before anything is read.
    while (!done(collected)) {
        if (fd < 0 || awaitInput(fd, deadline) <= 0) return false;
        if (!readSome(fd, collected)) return done(collected);
    }
    return true;
}

std::string readAllWithin(int fd, std::chrono::milliseconds window) {
    std::string collected;
    readUntil(
        fd, collected, [](const std::string&) { return false; }, window);
    return collected;
}

std::optional<ChildExit> waitExitWithin(ChildProcess& child, std::chrono::milliseconds window) {
    if (child.pid <= 0) return std::nullopt;
    const Clock::time_point deadline = Clock::now() + window;
    for (;;) {
        int status = 0;
        rusage usage{};
        // wait4 reaps and reports this child's own resource usage in one call. It does not block,
        // so a window of zero or less still gets one look.
        const pid_t reaped = ::wait4(child.pid, &status, WNOHANG, &usage);
        if (reaped == child.pid) {
            // The kernel may reuse the number once the child is reaped, so it must not be
            // signalled again.
            child.pid = -1;
            if (WIFEXITED(status)) return ChildExit{true, WEXITSTATUS(status), cpuSecondsOf(usage)};
            return ChildExit{false, WTERMSIG(status), cpuSecondsOf(usage)};
        }
        if (reaped < 0 && errno != EINTR) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void stopChild(ChildProcess& child, int signal) {
    // The guard matters because of the negation: kill with 0 would reach our own group, and -1
    // would turn into process 1. For a reaped child only the descriptors are closed.
    if (child.pid > 0) {
        ::kill(-child.pid, signal);
        if (!waitExitWithin(child, std::chrono::seconds(3))) {
            ::kill(-child.pid, SIGKILL);
            (void)waitExitWithin(child, std::chrono::seconds(5));  // reaped if it can be; nothing more to try
        }
    }
    closeFd(child.inputFd);
    closeFd(child.outputFd);
    closeFd(child.errorFd);
}

// A child reading its piped input sees the end of it once this end is closed.
void closeInput(ChildProcess& child) { closeFd(child.inputFd); }

void closeOutput(ChildProcess& child) { closeFd(child.outputFd); }

// Goes by the pid field alone, so a child that has ended but was not yet waited for still counts
// as running.
bool isRunning(const ChildProcess& child) { return child.pid > 0; }

ChildResult runChild(ChildCommand command, std::chrono::milliseconds window) {
    command.output = ChildStream::pipe;
    command.error = ChildStream::pipe;
    std::optional<ChildProcess> child = startChild(command);
    // The result then keeps its exit status of -1 and empty texts; startChild has printed the
    // cause.
    if (!child) return {};
    return collectChild(*child, window);
}

ChildResult collectChild(ChildProcess& child, std::chrono::milliseconds window) {
    ChildResult result;
    result.output = std::exchange(child.outputBuffer, {});
    const Clock::time_point deadline = Clock::now() + window;
    drainBoth(child, result, deadline);
    const std::optional<ChildExit> end =
        waitExitWithin(child, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (end && end->exited) result.exitStatus = end->status;
    // Kills only a child not yet reaped; otherwise this just closes our ends.
    stopChild(child, SIGKILL);
    return result;
}
