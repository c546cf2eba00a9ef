/*
 * Sends the reload text as one Unix datagram and sorts the result into a SendOutcome. sendReload
 * works on a descriptor the caller keeps open, while sendReloadOnce wraps it in an open and a
 * close.
 */
#include "tilepush/reload-sender.h"

#include <cerrno>

#include <unistd.h>

int openReloadSender() { return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

void closeReloadSender(int fd) {
    if (fd >= 0) ::close(fd);
}

namespace {

SendOutcome outcomeOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ECONNREFUSED:
        return SendOutcome::noHost;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where the two constants are equal, this label would repeat the one above and the switch
    // would not compile.
    case EWOULDBLOCK:
#endif
    case ENOBUFS:
        return SendOutcome::busy;
    default:
        return SendOutcome::failed;
    }
}

}  // namespace

SendOutcome sendReload(int fd, const ReloadAddress& address) {
    if (fd < 0) return SendOutcome::failed;
    const auto* target = reinterpret_cast<const sockaddr*>(&address.address);
    for (;;) {
        ssize_t written = ::sendto(fd, reloadRequestText.data(), reloadRequestText.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                   target, address.length);
        if (written >= 0) return SendOutcome::sent;
        // EINTR means a signal arrived before anything was sent, so trying again cannot send the
        // datagram twice.
        if (errno != EINTR) return outcomeOf(errno);
    }
}

SendOutcome sendReloadOnce(const ReloadAddress& address) {
    int fd = openReloadSender();
    SendOutcome outcome = sendReload(fd, address);
    closeReloadSender(fd);
    return outcome;
}
