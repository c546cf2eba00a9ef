/*
 * Moves bytes from a descriptor into a shared string on a background thread. startReading launches
 * readAll, which appends under the lock and signals `arrived`; the two waiting functions sleep on
 * that signal. The end of the stream wakes them as well.
 */
#include "soundtap/testing/output-reader.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

void readAll(OutputReader& reader, int handle, const std::stop_token& stop) {
    char buffer[65536];
    while (!stop.stop_requested()) {
        pollfd ready{handle, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 20);  // short, so that a stop is seen soon
        if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
        const ssize_t got = polled < 0 ? -1 : ::read(handle, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Locked only after poll and read, so a quiet stream does not keep the waiting functions
        // from the bytes.
        const std::lock_guard held{reader.lock};
        if (got <= 0) {
            reader.ended = true;
        } else {
            reader.bytes.append(buffer, static_cast<std::size_t>(got));
        }
        reader.arrived.notify_all();
        if (reader.ended) break;
    }
    ::close(handle);
}

}  // namespace

void startReading(OutputReader& reader, int handle) {
    // The thread closes its own copy when it finishes, whatever the caller does with the original.
    const int copy = ::dup(handle);
    if (copy < 0) {
        const std::lock_guard held{reader.lock};
        reader.ended = true;
        return;
    }
    reader.thread = std::jthread{[&reader, copy](const std::stop_token& stop) { readAll(reader, copy, stop); }};
}

bool awaitOutput(OutputReader& reader, const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds window) {
    std::unique_lock held{reader.lock};
    // Checked again because the wait also succeeds when the stream ends without `done` holding.
    return reader.arrived.wait_for(held, window, [&] { return done(reader.bytes) || reader.ended; }) &&
           done(reader.bytes);
}

std::string outputToEnd(OutputReader& reader, std::chrono::milliseconds window) {
    std::unique_lock held{reader.lock};
    reader.arrived.wait_for(held, window, [&] { return reader.ended; });
    return reader.bytes;
}
