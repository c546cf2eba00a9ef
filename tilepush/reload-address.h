#pragma once
// Where the reload request goes: the widget host's datagram socket, found from the environment.

#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>

// The three variables that decide the socket's place; an unset variable is an empty view.
struct ReloadEnvironment {
    std::string_view runtimeDir;  // XDG_RUNTIME_DIR
    std::string_view dataHome;    // XDG_DATA_HOME
    std::string_view home;        // HOME
};

// A socket address ready for sendto.
struct ReloadAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

// The datagram the host understands as "reload every widget".
inline constexpr std::string_view reloadMessage = "reloadAllTimelines";

// Reads the three variables of this process.
ReloadEnvironment processReloadEnvironment();

// $XDG_RUNTIME_DIR/ru.quelt.widget-host.sock when that directory is absolute, else
// widget-host.sock in the shared container; absent when there is no container either.
std::optional<std::string> reloadSocketPath(const ReloadEnvironment& environment);

// Absent when the path is empty or does not fit a socket address with its terminating zero.
std::optional<ReloadAddress> toReloadAddress(std::string_view path);

std::optional<ReloadAddress> resolveReloadAddress(const ReloadEnvironment& environment);
