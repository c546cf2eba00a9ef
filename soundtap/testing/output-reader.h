#pragma once
// soundtap's standard output read on a thread of its own, as the desktop shell reads it. A test
// that read only between its other steps (pactl runs, starting a player) left the pipe full for
// hundreds of milliseconds at a time: soundtap then waits in its write and answers the server late,
// and the test measured its own reader rather than soundtap.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct OutputReader {
    std::mutex lock;
    std::condition_variable arrived;
    std::string bytes;    // all read so far
    bool ended = false;   // end of the stream, or a read error
    std::jthread thread;  // last: stops and is joined before the rest goes
};

// Starts reading a copy of `handle` (the caller keeps its own) into `reader`.
void startReading(OutputReader& reader, int handle);

// Waits until `done` holds for what has been read, the stream ends, or the window passes; whether
// `done` holds. `done` runs under the reader's lock.
[[nodiscard]] bool awaitOutput(OutputReader& reader, const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds window);

// Waits for the end of the stream within the window; what was read by then.
[[nodiscard]] std::string outputToEnd(OutputReader& reader, std::chrono::milliseconds window);
