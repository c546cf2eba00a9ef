#pragma once
// Where the reload request goes: the widget host's datagram socket, found from the environment.

#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>

#include "common/quelt-paths.h"

// A socket address ready for sendto.
struct ReloadAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

// Absent when the path is empty or does not fit a socket address with its terminating zero.
[[nodiscard]] std::optional<ReloadAddress> toReloadAddress(std::string_view path);

[[nodiscard]] std::optional<ReloadAddress> resolveReloadAddress(const PathEnvironment& environment);
