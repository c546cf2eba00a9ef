#pragma once
// The one way the process ends: whoever decides asks for it, the main thread ends the process.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>

struct QuitSignal {
    std::mutex mutex;
    std::condition_variable requested;
    std::optional<int> status;  // the first request wins
};

void requestQuit(QuitSignal& quit, int status);
int waitForQuit(QuitSignal& quit);

// "soundtap: " + message + line feed on standard error, then status 1. The caller never resumes.
[[noreturn]] void fail(QuitSignal& quit, std::string_view message);
