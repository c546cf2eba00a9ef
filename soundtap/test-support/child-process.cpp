/*
 * Starts a program with chosen standard streams in its own process group, then collects its output
 * and its end under deadlines. spawnChild fills a ChildProcess, and the other calls work on its
 * pid and pipe ends, where -1 means nothing is left to wait for or close. waitForEnd does not
 * drain pipes, so a child with much output must be read first or it may block on a full pipe until
 * the deadline.
 */
#include "soundtap/test-support/child-process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Storing -1 makes a repeated call do nothing, rather than close a number the system has since
// given to something else.
void closeHandle(int& handle) {
    if (handle >= 0) close(handle);
    handle = -1;
}

// Sets one standard stream of the child; returns our end of its pipe, or -1.
int arrange(posix_spawn_file_actions_t& actions, const StreamSetup& setup, int target, bool childReads,
            std::vector<int>& childEnds) {
    switch (setup.kind) {
    case StreamKind::nullDevice:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_RDWR, 0);
        return -1;
    case StreamKind::closed:
        posix_spawn_file_actions_addclose(&actions, target);
        return -1;
    case StreamKind::handle:
        posix_spawn_file_actions_adddup2(&actions, setup.handle, target);
        return -1;
    case StreamKind::pipe:
        break;
    }
    int ends[2];
    // Close-on-exec keeps the original ends out of the child; the copy made by dup2 lacks the flag
    // and survives. Without it the child would hold the write end of its own input and never see
    // it end.
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    const int childEnd = childReads ? ends[0] : ends[1];
    posix_spawn_file_actions_adddup2(&actions, childEnd, target);
    childEnds.push_back(childEnd);
    return childReads ? ends[1] : ends[0];
}

// Waits at most one second per call, so 0 means either a slice or the deadline has run out: with
// 2500 ms left, an idle handle gives 0 after 1000 ms. Callers must check the clock themselves.
int pollFor(int handle, Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd entry{handle, POLLIN, 0};
    return poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
}

}  // namespace

std::optional<ChildProcess> spawnChild(const ChildSetup& setup) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> childEnds;
    ChildProcess child;
    child.input = arrange(actions, setup.input, STDIN_FILENO, true, childEnds);
    child.output = arrange(actions, setup.output, STDOUT_FILENO, false, childEnds);
    child.error = arrange(actions, setup.error, STDERR_FILENO, false, childEnds);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child's pid its group number too, which stopChild relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored SIGPIPE would be inherited through exec, so it is reset to its default.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> arguments;
    // The pointers borrow the strings in setup, which outlive the spawn call.
    for (const auto& argument : setup.arguments) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::vector<char*> environment;
    for (const auto& variable : setup.environment) environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);

    const int failed = posix_spawnp(&child.pid, arguments[0], &actions, &attributes, arguments.data(),
                                    environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While we held a write end open, reading the child's output would never reach its end.
    for (int end : childEnds) close(end);
    if (failed != 0) {
        closeHandle(child.input);
        closeHandle(child.output);
        closeHandle(child.error);
        return std::nullopt;
    }
    return child;
}

bool readUntil(int handle, std::string& collected, const std::function<bool(const std::string&)>& done,
               Deadline deadline) {
    char block[65536];
    while (!done(collected)) {
        const int ready = pollFor(handle, deadline);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            continue;
        }
        const ssize_t got = read(handle, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        // At end of stream or on a read error, the text gathered so far decides the result.
        if (got <= 0) return done(collected);
        collected.append(block, static_cast<std::size_t>(got));
    }
    return true;
}

std::string readToEnd(int handle, Deadline deadline) {
    std::string collected;
    // The condition never holds, so reading stops at end, error or deadline, and the caller gets
    // the partial text without knowing which.
    readUntil(handle, collected, [](const std::string&) { return false; }, deadline);
    return collected;
}

std::optional<ChildEnd> waitForEnd(ChildProcess& child, Deadline deadline) {
    if (child.pid <= 0) return std::nullopt;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(child.pid, &status, WNOHANG, &usage);
        if (done == child.pid) {
            // Once reaped, the pid may be reused, so it is forgotten before anyone can signal it.
            child.pid = -1;
            // User plus system time in seconds: 1 s 250000 µs and 0 s 500000 µs give 1.75.
            const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            if (WIFEXITED(status)) return ChildEnd{true, WEXITSTATUS(status), cpu};
            return ChildEnd{false, WTERMSIG(status), cpu};
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
}

void closeInput(ChildProcess& child) {
    closeHandle(child.input);
}

void stopChild(ChildProcess& child) {
    if (child.pid > 0) {
        // The negative number signals the whole group, including descendants that stayed in it.
        // SIGKILL follows if the child has not been reaped within three seconds.
        kill(-child.pid, SIGTERM);
        if (!waitForEnd(child, deadlineIn(std::chrono::seconds{3}))) {
            kill(-child.pid, SIGKILL);
            waitForEnd(child, deadlineIn(std::chrono::seconds{3}));
        }
    }
    closeHandle(child.input);
    closeHandle(child.output);
    closeHandle(child.error);
}
