/*
 * Writes output while polling an input descriptor, so a full pipe cannot hold the caller once that
 * input has ended. The write loop calls inputEnded after poll has reported the input, because its
 * read() would block on an idle blocking descriptor.
 */
#include "earwatch/input-watch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

bool inputEnded(int fd) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) return false;
    return got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK);
}

WriteOutcome writeWatchingInput(int fd, std::string_view bytes, int input) {
    while (!bytes.empty()) {
        pollfd ready[] = {{fd, POLLOUT, 0}, {input, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return WriteOutcome::failed;
        }
        // A descriptor that is not open counts as ended without a read. For a negative `input`
        // poll leaves revents at 0, which turns the watch off.
        if (ready[1].revents != 0 && ((ready[1].revents & POLLNVAL) != 0 || inputEnded(input))) {
            return WriteOutcome::inputEnded;
        }
        if (ready[0].revents == 0) continue;
        // A pipe that polls writable has room for PIPE_BUF bytes: that much never blocks.
        const ssize_t written = ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            return WriteOutcome::failed;
        }
    }
    return WriteOutcome::written;
}
