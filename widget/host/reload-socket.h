#pragma once
// The host's end of the reload request: a Unix datagram socket on which "reloadAllTimelines"
// arrives from the addon. Only this user can reach it (the runtime directory and the container
// are private to the user, and the socket file is mode 0600).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/quelt-paths.h"

struct ReloadSocket {
    int fd = -1;
    std::string path;
};

// Binds the socket, replacing a stale socket file that no host listens on. Fails when another
// host already listens there or the path is taken by something that is not a socket.
[[nodiscard]] std::expected<ReloadSocket, std::string> openReloadSocket(const std::string& path);

// Reads every datagram that is waiting; true when at least one was a reload request.
[[nodiscard]] bool drainReloadRequests(const ReloadSocket& socket);

void closeReloadSocket(ReloadSocket& socket);
