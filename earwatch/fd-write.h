#pragma once
// Writing to a file descriptor.

#include <string_view>

// Writes all the bytes, in one write() unless the kernel takes fewer; retries after signals and
// waits when the descriptor is non-blocking and full. False on any other error.
bool writeWhole(int fd, std::string_view bytes);
