#pragma once
// The addon's end of the reload socket: sending the datagram without ever waiting (the caller is a
// JavaScript thread). The host's receiving end is widget/host/reload-socket.h.

#include "tilepush/reload-address.h"

enum class SendOutcome {
    sent,
    noHost,  // nothing bound at the address, or its folder is missing
    busy,    // the host's queue is full
    failed,  // any other error
};

// A non-blocking, close-on-exec datagram socket; -1 when the system refuses one.
[[nodiscard]] int openReloadSender();

void closeReloadSender(int fd);

[[nodiscard]] SendOutcome sendReload(int fd, const ReloadAddress& address);

// Opens a socket, sends and closes it again.
[[nodiscard]] SendOutcome sendReloadOnce(const ReloadAddress& address);
