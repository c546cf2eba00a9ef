#pragma once
// Who opened a connection to the host, in the kernel's words: the owner of the client's socket,
// found by an exact lookup of the connection's addresses and ports (sock_diag, INET_DIAG). The
// loopback is open to every user of the machine; this is how the host tells its user apart.

#include <netinet/in.h>
#include <sys/types.h>

#include <expected>
#include <string>

// The uid owning the TCP socket whose own address is `client` and whose peer is `server`.
[[nodiscard]] std::expected<uid_t, std::string> connectionOwner(const sockaddr_in& client, const sockaddr_in& server);
