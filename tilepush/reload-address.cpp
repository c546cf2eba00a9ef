#include "tilepush/reload-address.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::string_view hostSocketName = "ru.quelt.widget-host.sock";
constexpr std::string_view containerSocketName = "widget-host.sock";
constexpr std::string_view containerFolder = "group-containers/Z9K4PQ7TXM.ru.quelt.desktop";

bool isAbsolute(std::string_view path) {
    return path.starts_with('/');
}

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// Joins without doubling the slash when the directory already ends with one.
std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.ends_with('/'))
        path += '/';
    path += name;
    return path;
}

std::optional<std::string> containerPath(const ReloadEnvironment& environment) {
    if (isAbsolute(environment.dataHome))
        return joinPath(environment.dataHome, containerFolder);
    if (isAbsolute(environment.home))
        return joinPath(joinPath(environment.home, ".local/share"), containerFolder);
    return std::nullopt;
}

}  // namespace

ReloadEnvironment processReloadEnvironment() {
    return {variable("XDG_RUNTIME_DIR"), variable("XDG_DATA_HOME"), variable("HOME")};
}

std::optional<std::string> reloadSocketPath(const ReloadEnvironment& environment) {
    if (isAbsolute(environment.runtimeDir))
        return joinPath(environment.runtimeDir, hostSocketName);
    auto container = containerPath(environment);
    if (!container)
        return std::nullopt;
    return joinPath(*container, containerSocketName);
}

std::optional<ReloadAddress> toReloadAddress(std::string_view path) {
    ReloadAddress result;
    if (path.empty() || path.size() >= sizeof(result.address.sun_path))
        return std::nullopt;
    if (path.find('\0') != std::string_view::npos)
        return std::nullopt;
    result.address.sun_family = AF_UNIX;
    std::memcpy(result.address.sun_path, path.data(), path.size());
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return result;
}

std::optional<ReloadAddress> resolveReloadAddress(const ReloadEnvironment& environment) {
    auto path = reloadSocketPath(environment);
    if (!path)
        return std::nullopt;
    return toReloadAddress(*path);
}
