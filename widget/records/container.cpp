/*
 * Builds paths inside the shared container and reads whole files up to a byte limit. An unresolved
 * container travels on as an empty path and yields no file name. readWholeFileChecked does the
 * reading and says why it failed; readWholeFile drops the reason.
 */
#include "widget/records/container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/owned-fd.h"
#include "common/system-error.h"

std::optional<std::filesystem::path> ContainerFolder::file(std::string_view name) const {
    if (!path) return std::nullopt;
    return *path / std::string{name};
}

ContainerFolder containerFolderFrom(const PathEnvironment& environment) {
    std::optional<std::string> folder = containerFolder(environment);
    if (!folder) return {};
    return {std::filesystem::path{*folder}};
}

std::expected<std::string, std::string> readWholeFileChecked(const std::filesystem::path& path, std::size_t maxBytes) {
    // Non-blocking open, so that a FIFO planted in place of the file cannot hang the widget.
    OwnedFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (!file) return std::unexpected(errno == ENOENT ? std::string{"missing"} : systemErrorText("open"));
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file being
    // read even if the path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0) return std::unexpected(systemErrorText("fstat"));
    if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
    auto tooLarge = [maxBytes] { return "larger than " + std::to_string(maxBytes) + " bytes"; };
    if (std::size_t(info.st_size) > maxBytes) return std::unexpected(tooLarge());
    std::string content;
    content.reserve(std::size_t(info.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A signal can interrupt a read before any data arrives; that is no failure, so the read
        // is retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(systemErrorText("read"));
        if (got == 0) break;
        // The file may have grown since fstat, so the limit is tested again per chunk; exactly
        // maxBytes still passes.
        if (content.size() + std::size_t(got) > maxBytes) return std::unexpected(tooLarge());
        content.append(buffer, std::size_t(got));
    }
    return content;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes) {
    auto content = readWholeFileChecked(path, maxBytes);
    if (!content) return std::nullopt;
    return std::move(*content);
}
