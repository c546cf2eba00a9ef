#include "common/write-all.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// A descriptor the parent left non-blocking answers "try again" when full: wait until it drains.
[[nodiscard]] bool waitUntilWritable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (entry.revents & (POLLERR | POLLNVAL)) == 0;
    }
}

}  // namespace

bool writeAll(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitUntilWritable(fd)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool writeAll(int fd, std::string_view text) {
    return writeAll(fd, std::as_bytes(std::span{text.data(), text.size()}));
}
