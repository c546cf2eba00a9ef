#pragma once
// Watching standard input for its end, also while a write waits for room.

#include <string_view>

// Reads what the input holds and drops it. True once it has ended: the parent closed it, or it
// cannot be read any more.
[[nodiscard]] bool inputEnded(int fd);

enum class WriteOutcome { written, failed, inputEnded };

// Writes all the bytes while watching `input`: a reader that stops reading must not keep the
// process from ending when its input ends. Waits for room before each write and writes at most
// what a pipe takes without blocking then.
[[nodiscard]] WriteOutcome writeWatchingInput(int fd, std::string_view bytes, int input);
