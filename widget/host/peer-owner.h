#pragma once
// Who opened a connection to the host, in the kernel's words: the owner of the client's socket,
// found by an exact lookup of the connection's addresses and ports (sock_diag, INET_DIAG). The
// loopback is open to every user of the machine; this is how the host tells its user apart.

#include <linux/inet_diag.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

// One end of a TCP connection. An IPv4 address reached through an IPv6 socket (::ffff:a.b.c.d) is
// kept as the IPv4 address it is.
struct SocketEnd {
    int family = AF_INET;                    // AF_INET or AF_INET6
    std::array<std::uint32_t, 4> address{};  // network order; IPv4 in the first word
    std::uint16_t port = 0;                  // network order
};

// The end a socket address names, when it is an IPv4 or IPv6 one.
[[nodiscard]] std::optional<SocketEnd> socketEnd(const sockaddr* address, socklen_t length);

// The kernel's socket-diagnostics socket, kept open for every lookup of the process that owns it.
struct OwnerLookup {
    int fd = -1;
    std::uint32_t sequence = 0;  // of the last question: older answers are not taken for it
};

[[nodiscard]] std::expected<OwnerLookup, std::string> openOwnerLookup();
void closeOwnerLookup(OwnerLookup& lookup);

// The uid owning the TCP socket whose own end is `client` and whose peer is `server`: the socket
// must be open and connected (a closed one's leftovers name nobody).
[[nodiscard]] std::expected<uid_t, std::string> connectionOwner(OwnerLookup& lookup, const SocketEnd& client,
                                                                const SocketEnd& server);

// The kernel's one answer about the TCP socket whose own end is `client` and whose peer is `server`.
[[nodiscard]] std::expected<inet_diag_msg, std::string> askAboutSocket(OwnerLookup& lookup, const SocketEnd& client,
                                                                       const SocketEnd& server);

// What one kernel answer says about the socket asked for.
[[nodiscard]] std::expected<uid_t, std::string> ownerInAnswer(const inet_diag_msg& found, const SocketEnd& client,
                                                              const SocketEnd& server);

// Whether the kernel can tell who connects over `family` on the loopback: a connection of our own,
// asked of it, must come back as ours. The cause when it cannot.
[[nodiscard]] std::expected<void, std::string> checkOwnerLookup(OwnerLookup& lookup, int family);
