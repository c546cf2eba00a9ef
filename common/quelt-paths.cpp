/*
 * Builds the paths of the container folder and the reload socket from environment variables. The
 * functions take the variables as an argument, and only processPathEnvironment reads the real
 * ones.
 */
#include "common/quelt-paths.h"

#include <cstdlib>

namespace {

constexpr std::string_view hostSocketName = "ru.quelt.widget-host.sock";
constexpr std::string_view containerSocketName = "widget-host.sock";

[[nodiscard]] bool isAbsolute(std::string_view path) { return path.starts_with('/'); }

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same from here on, and neither is absolute.
    return value != nullptr ? std::string_view(value) : std::string_view();
}

// Joins without doubling the slash when the directory already ends with one.
std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

}  // namespace

PathEnvironment processPathEnvironment() {
    return {variable("XDG_RUNTIME_DIR"), variable("XDG_DATA_HOME"), variable("HOME")};
}

std::optional<std::string> containerFolder(const PathEnvironment& environment) {
    const std::string groups = "group-containers/" + std::string(applicationGroup);
    // A relative path is passed over like an unset one. With only a home of "/home/a" the folder
    // lies under "/home/a/.local/share/group-containers/".
    if (isAbsolute(environment.dataHome)) return joinPath(environment.dataHome, groups);
    if (isAbsolute(environment.home)) return joinPath(joinPath(environment.home, ".local/share"), groups);
    return std::nullopt;
}

std::optional<std::string> reloadSocketPath(const PathEnvironment& environment) {
    if (isAbsolute(environment.runtimeDir)) return joinPath(environment.runtimeDir, hostSocketName);
    std::optional<std::string> container = containerFolder(environment);
    // Without any absolute path there is no socket path either.
    if (!container) return std::nullopt;
    return joinPath(*container, containerSocketName);
}
