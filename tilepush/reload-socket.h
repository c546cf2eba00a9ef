#pragma once
// Sending the reload datagram without ever waiting: the caller is a JavaScript thread.

#include "tilepush/reload-address.h"

enum class SendOutcome {
    sent,
    noHost,  // nothing bound at the address, or its folder is missing
    busy,    // the host's queue is full
    failed,  // any other error
};

// A non-blocking, close-on-exec datagram socket; -1 when the system refuses one.
[[nodiscard]] int openReloadSocket();

void closeReloadSocket(int fd);

[[nodiscard]] SendOutcome sendReload(int fd, const ReloadAddress& address);

// Opens a socket, sends and closes it again.
[[nodiscard]] SendOutcome sendReloadOnce(const ReloadAddress& address);
