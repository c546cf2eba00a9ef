#pragma once
// quelt-widgets complete --task ID --column ID: runs the complete-task action. Exit 0 when done,
// 3 when signed out, 4 when the backend is unavailable (each failure with one line on standard
// error), 2 for wrong arguments.

#include <span>
#include <string_view>

[[nodiscard]] int completeCommand(std::span<const std::string_view> arguments);
