#pragma once
// The folder the widget shares with the desktop shell:
// <data home>/group-containers/Z9K4PQ7TXM.ru.quelt.desktop/, where <data home> is XDG_DATA_HOME when
// absolute, else HOME/.local/share when HOME is absolute. The widget never creates the folder.
// Nothing here reads the environment: the program's edge resolves the folder and hands it down.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/quelt-paths.h"

// The container folder as the program resolved it once, at its start, and handed down; absent
// when the environment names none.
struct ContainerFolder {
    std::optional<std::filesystem::path> path;

    // `name` directly inside the container; neither creates the folder nor looks at the file.
    [[nodiscard]] std::optional<std::filesystem::path> file(std::string_view name) const;

    friend bool operator==(const ContainerFolder&, const ContainerFolder&) = default;
};

// The folder the environment names (read by the caller, at the program's edge).
[[nodiscard]] ContainerFolder containerFolderFrom(const PathEnvironment& environment);

// Why a file of the container cannot be named at all.
inline constexpr std::string_view noContainerText =
    "no shared container: neither XDG_DATA_HOME nor HOME is an absolute path";

inline constexpr std::size_t maxReadBytes = 32 * 1024 * 1024;

// The whole content of a regular file of at most `maxBytes`, or why not: "missing", "not a regular
// file", "larger than N bytes", or the system's words for what failed ("open: Permission denied").
[[nodiscard]] std::expected<std::string, std::string> readWholeFileChecked(const std::filesystem::path& path,
                                                                           std::size_t maxBytes = maxReadBytes);
// The same, for callers to whom only the content matters.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                                       std::size_t maxBytes = maxReadBytes);
