/*
 * Turns an environment into a socket address in two steps, either of which can end with no
 * address.
 */
#include "tilepush/reload-address.h"

#include <cstring>

std::optional<ReloadAddress> toReloadAddress(std::string_view path) {
    ReloadAddress result;
    if (path.empty() || path.size() >= sizeof(result.address.sun_path)) return std::nullopt;
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    result.address.sun_family = AF_UNIX;
    std::memcpy(result.address.sun_path, path.data(), path.size());
    // The extra byte is the terminating zero, already there because the address starts out zeroed
    // and the copy leaves it alone.
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return result;
}

std::optional<ReloadAddress> resolveReloadAddress(const PathEnvironment& environment) {
    auto path = reloadSocketPath(environment);
    if (!path) return std::nullopt;
    return toReloadAddress(*path);
}
