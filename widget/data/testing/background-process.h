#pragma once
// A program started for the length of a test: its first line of standard output is read (a
// server's address, say), and it is stopped by its pid with SIGTERM when the test ends.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class BackgroundProcess {
public:
    // Absent when the program cannot start or prints no line within ten seconds.
    static std::optional<BackgroundProcess> start(const std::string& program, const std::vector<std::string>& arguments);
    ~BackgroundProcess();
    BackgroundProcess(BackgroundProcess&& other) noexcept;
    BackgroundProcess& operator=(BackgroundProcess&& other) noexcept;

    const std::string& firstLine() const { return firstLine_; }
    // Sends SIGTERM and waits; the exit status, or -1 when it did not exit normally.
    int stop();

private:
    BackgroundProcess() = default;
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string firstLine_;
};
