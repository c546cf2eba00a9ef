#pragma once
// quelt-widgets complete --task ID --column ID: runs the complete-task action. Exit 0 when done,
// 3 when signed out, 4 when the backend is unavailable, 2 for wrong arguments. A failure writes
// two lines on standard error: what failed and what to do, then the cause.

#include <span>
#include <string_view>

[[nodiscard]] int completeCommand(std::span<const std::string_view> arguments);
