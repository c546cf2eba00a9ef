#pragma once
// quelt-widgets serve [--port N]: runs the widget host on the loopback until SIGINT or SIGTERM and
// prints its URL as the first line on standard output; where the kernel cannot tell who connects,
// it says why and ends (status 1) before printing anything.

#include <span>
#include <string_view>

[[nodiscard]] int serveCommand(std::span<const std::string_view> arguments);
