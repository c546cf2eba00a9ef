#pragma once
// What the widget host, the widget and the addon must agree on: where the shared container is, where
// the host's reload socket is, and what the reload request says.

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view applicationGroup = "Z9K4PQ7TXM.ru.quelt.desktop";

// The datagram the host understands as "reload every widget".
inline constexpr std::string_view reloadRequestText = "reloadAllTimelines";

// The three variables that decide both places; an unset variable is an empty view.
struct PathEnvironment {
    std::string_view runtimeDir;  // XDG_RUNTIME_DIR
    std::string_view dataHome;    // XDG_DATA_HOME
    std::string_view home;        // HOME
};

// The three variables of this process (views into its environment).
[[nodiscard]] PathEnvironment processPathEnvironment();

// <data home>/group-containers/<group>, where <data home> is XDG_DATA_HOME when absolute, else
// HOME/.local/share when HOME is absolute; absent otherwise.
[[nodiscard]] std::optional<std::string> containerFolder(const PathEnvironment& environment);

// $XDG_RUNTIME_DIR/ru.quelt.widget-host.sock when that directory is absolute, else
// widget-host.sock in the container; absent when there is no container either.
[[nodiscard]] std::optional<std::string> reloadSocketPath(const PathEnvironment& environment);
