/*
 * Blocks in poll and discards input until read reports the end or an error that retrying will not
 * cure.
 */
#include "earwatch/standard-input.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

void waitForEndOfInput(int fd) {
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, -1);
        if (polled < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Hang-up and error flags are left to read, which still delivers any remaining data first.
        if ((ready.revents & POLLNVAL) != 0) return;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) continue;
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return;
    }
}
