#pragma once
// Writing a whole block to a file descriptor.

#include <cstddef>
#include <span>
#include <string_view>

// Writes every byte, going on after partial writes and interrupted calls. False on any failure.
bool writeAll(int handle, std::span<const std::byte> bytes);
bool writeAll(int handle, std::string_view text);
