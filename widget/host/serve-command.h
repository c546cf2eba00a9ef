#pragma once
// quelt-widgets serve [--port N]: runs the widget host on 127.0.0.1 until SIGINT or SIGTERM and
// prints its URL as the first line on standard output.

#include <span>
#include <string_view>

[[nodiscard]] int serveCommand(std::span<const std::string_view> arguments);
