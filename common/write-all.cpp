#include "common/write-all.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// A descriptor the parent left non-blocking answers "try again" when full: wait until it drains.
// 0 once it can take more; else why not, as an errno value.
[[nodiscard]] int waitUntilWritable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (entry.revents & POLLNVAL) return EBADF;
        if (entry.revents & POLLERR) return EPIPE;  // the reading end is gone
        return 0;
    }
}

}  // namespace

std::expected<void, int> writeAll(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (int error = waitUntilWritable(fd); error != 0) return std::unexpected(error);
        } else {
            return std::unexpected(written < 0 ? errno : EIO);  // 0 bytes written for a non-empty block
        }
    }
    return {};
}

std::expected<void, int> writeAll(int fd, std::string_view text) {
    return writeAll(fd, std::as_bytes(std::span{text.data(), text.size()}));
}
