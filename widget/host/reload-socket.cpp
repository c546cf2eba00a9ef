/*
 * Turns a path into a bound, non-blocking datagram socket, and gives it back as a descriptor with
 * its path. Opening looks at what already stands at the path before binding, because bind fails on
 * any existing file. The caller drains the socket when it likes and must call closeReloadSocket,
 * since nothing else here removes the file.
 */
#include "widget/host/reload-socket.h"
#include "common/system-error.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

[[nodiscard]] std::optional<sockaddr_un> socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, to leave room for the terminating zero.
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// A socket file that nobody receives on refuses a connection; a live one accepts it.
[[nodiscard]] bool someoneListens(const sockaddr_un& address) {
    int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return live;
}

}  // namespace

std::expected<ReloadSocket, std::string> openReloadSocket(const std::string& path) {
    auto address = socketAddress(path);
    if (!address) return std::unexpected("reload socket path is too long: " + path);

    // lstat judges a symbolic link itself, so a link is refused even when it leads to a socket.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return std::unexpected(path + " exists and is not a socket");
        if (someoneListens(*address)) return std::unexpected("another widget host listens on " + path);
        ::unlink(path.c_str());
    }

    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(systemErrorText("socket"));
    mode_t previous = ::umask(0177);  // the file is born 0600: no window where others may send
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    ::umask(previous);
    if (bound != 0) {
        // Taken before close, which may overwrite errno.
        auto error = systemErrorText("bind " + path);
        ::close(fd);
        return std::unexpected(error);
    }
    return ReloadSocket{fd, path};
}

bool drainReloadRequests(const ReloadSocket& socket) {
    bool requested = false;
    char buffer[64];
    for (;;) {
        // A longer datagram is cut to 64 bytes, still too long to equal the request. An empty one
        // gives 0, which is not an end here, and the loop goes on.
        ssize_t got = ::recv(socket.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) continue;
            return requested;  // EAGAIN: nothing more waiting
        }
        requested |= std::string_view{buffer, size_t(got)} == reloadRequestText;
    }
}

// A second call does nothing, as fd is then -1.
void closeReloadSocket(ReloadSocket& socket) {
    if (socket.fd >= 0) {
        ::close(socket.fd);
        ::unlink(socket.path.c_str());
    }
    socket.fd = -1;
}
