#include "tools/demo-backend/session-file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/write-all.h"
#include "tools/demo-backend/demo-wire.h"

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// mkdir -p with mode 0700 for every folder it makes.
[[nodiscard]] std::expected<void, std::string> makeFolders(const std::filesystem::path& folder) {
    if (folder.empty()) return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(folder.string() + ": not a folder");
    }
    if (auto parent = makeFolders(folder.parent_path() == folder ? std::filesystem::path{} : folder.parent_path());
        !parent) {
        return parent;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(systemError(folder.string()));
    return {};
}

}  // namespace

std::expected<void, std::string> writeSessionFile(const std::string& path, const std::string& origin,
                                                  const std::string& cookie) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::absolute(path, error);
    if (error) return std::unexpected(path + ": " + error.message());
    if (auto folders = makeFolders(target.parent_path()); !folders) return folders;
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0) return std::unexpected(systemError(temporary));
    std::string bytes = dumpJson(WireJson{{"origin", origin}, {"cookie", cookie}}) + "\n";
    std::string failure;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) failure = systemError(temporary);
    if (::close(fd) != 0 && failure.empty()) failure = systemError(temporary);
    if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) failure = systemError(target.string());
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return std::unexpected(failure);
    }
    return {};
}
