#pragma once
// Writing a whole block to a file descriptor.

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

// Writes every byte, going on after partial writes and interrupted calls, and waiting while a
// non-blocking descriptor is full. On any other failure, the errno value of the call that failed,
// for the caller to name in its own words (systemErrorText("write <what>", error)).
[[nodiscard]] std::expected<void, int> writeAll(int fd, std::span<const std::byte> bytes);
[[nodiscard]] std::expected<void, int> writeAll(int fd, std::string_view text);
