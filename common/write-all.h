#pragma once
// Writing a whole block to a file descriptor.

#include <cstddef>
#include <span>
#include <string_view>

// Writes every byte, going on after partial writes and interrupted calls, and waiting while a
// non-blocking descriptor is full. False on any other failure.
[[nodiscard]] bool writeAll(int fd, std::span<const std::byte> bytes);
[[nodiscard]] bool writeAll(int fd, std::string_view text);
