#include "widget/records/container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/write-all.h"
#include "common/system-error.h"

namespace {

// A file descriptor closed when it goes out of scope.
struct OwnedFd {
    int fd = -1;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::filesystem::path> groupFolder() {
    std::optional<std::string> folder = containerFolder(processPathEnvironment());
    if (!folder) return std::nullopt;
    return std::filesystem::path{*folder};
}

std::optional<std::filesystem::path> groupFile(std::string_view name) {
    auto folder = groupFolder();
    if (!folder) return std::nullopt;
    return *folder / std::string{name};
}

std::expected<std::string, std::string> readWholeFileChecked(const std::filesystem::path& path, std::size_t maxBytes) {
    // Non-blocking open, so that a FIFO planted in place of the file cannot hang the widget.
    OwnedFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return std::unexpected(errno == ENOENT ? std::string{"missing"} : systemErrorText("open"));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(systemErrorText("fstat"));
    if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
    auto tooLarge = [maxBytes] { return "larger than " + std::to_string(maxBytes) + " bytes"; };
    if (std::size_t(info.st_size) > maxBytes) return std::unexpected(tooLarge());
    std::string content;
    content.reserve(std::size_t(info.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(systemErrorText("read"));
        if (got == 0) break;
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
