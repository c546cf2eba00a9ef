/*
 * Passes one exit status between threads through a mutex-guarded optional: the first request
 * stores it and wakes the waiters, and later ones change nothing.
 */
#include "soundtap/quit-signal.h"

#include <string>
#include <unistd.h>

#include "soundtap/write-all.h"

void requestQuit(QuitSignal& quit, int status) {
    {
        const std::lock_guard lock{quit.mutex};
        if (quit.status) return;
        quit.status = status;
    }
    quit.requested.notify_all();
}

int waitForQuit(QuitSignal& quit) {
    std::unique_lock lock{quit.mutex};
    // The predicate is tested before sleeping, so a request made earlier is not missed.
    quit.requested.wait(lock, [&] { return quit.status.has_value(); });
    return *quit.status;
}

void fail(QuitSignal& quit, std::string_view message) {
    std::string line = "soundtap: ";
    line += message;
    line += '\n';
    writeAll(STDERR_FILENO, line);
    requestQuit(quit, 1);
    for (;;) pause();  // the main thread ends the process
}
