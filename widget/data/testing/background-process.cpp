/*
 * Spawns a child with its standard output on a pipe and waits for its first line before handing it
 * out. The object owns both the pid and the pipe's read end; moving passes them on, and the
 * destructor stops the child and closes the pipe. Because start fills such an object early, its
 * later failure returns clean up through the destructor.
 */
#include "widget/data/testing/background-process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

std::optional<BackgroundProcess> BackgroundProcess::start(const std::string& program,
                                                          const std::vector<std::string>& arguments) {
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into argText, which must stay unchanged until the spawn.
    for (auto& text : argText) argv.push_back(text.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copy on descriptor 1
    // does not carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    BackgroundProcess process;
    int spawned = ::posix_spawn(&process.pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    process.outFd_ = out[0];
    if (spawned != 0) {
        process.pid_ = -1;
        return std::nullopt;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
    std::string text;
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd watched{process.outFd_, POLLIN, 0};
        if (::poll(&watched, 1, int(left.count())) <= 0) continue;
        char buffer[256];
        ssize_t got = ::read(process.outFd_, buffer, sizeof buffer);
        // Zero means the output closed before a full line came.
        if (got <= 0) return std::nullopt;
        text.append(buffer, std::size_t(got));
    }
    process.firstLine_ = text.substr(0, text.find('\n'));
    return process;
}

BackgroundProcess::BackgroundProcess(BackgroundProcess&& other) noexcept
    : pid_(other.pid_), outFd_(other.outFd_), firstLine_(std::move(other.firstLine_)) {
    other.pid_ = -1;
    other.outFd_ = -1;
}

BackgroundProcess& BackgroundProcess::operator=(BackgroundProcess&& other) noexcept {
    if (this == &other) return *this;
    stop();
    if (outFd_ >= 0) ::close(outFd_);
    pid_ = other.pid_;
    outFd_ = other.outFd_;
    firstLine_ = std::move(other.firstLine_);
    other.pid_ = -1;
    other.outFd_ = -1;
    return *this;
}

BackgroundProcess::~BackgroundProcess() {
    stop();
    if (outFd_ >= 0) ::close(outFd_);
}

int BackgroundProcess::stop() {
    // kill with 0 or -1 would reach a whole set of processes, not one child.
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be reused by the system, so a second stop must not signal it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
