#include "common/atomic-file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/system-error.h"
#include "common/write-all.h"

std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // made with mode 0600
    if (fd < 0) return std::unexpected(systemErrorText("create " + temporary));
    std::string failure;
    // 0600 again: a umask cannot take bits away from a mode set after creation.
    if (::fchmod(fd, 0600) != 0) failure = systemErrorText("chmod " + temporary);
    if (failure.empty())
        if (auto written = writeAll(fd, bytes); !written)
            failure = systemErrorText("write " + temporary, written.error());
    if (failure.empty() && ::fsync(fd) != 0) failure = systemErrorText("fsync " + temporary);
    if (::close(fd) != 0 && failure.empty()) failure = systemErrorText("close " + temporary);
    if (failure.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        failure = systemErrorText("rename " + temporary + " -> " + path.string());
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return std::unexpected(failure);
    }
    // The new name is in place; a folder that cannot be flushed leaves a whole file either way.
    if (int folder =
            ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}
