#include "widget/host/peer-owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "widget/host/event-loop.h"
#include "common/system-error.h"

namespace {

struct Lookup {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

[[nodiscard]] Lookup lookupFor(const sockaddr_in& client, const sockaddr_in& server) {
    Lookup lookup{};
    lookup.header.nlmsg_len = sizeof lookup;
    lookup.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    lookup.header.nlmsg_flags = NLM_F_REQUEST;  // one socket, not a dump
    lookup.request.sdiag_family = AF_INET;
    lookup.request.sdiag_protocol = IPPROTO_TCP;
    lookup.request.idiag_states = ~0u;
    // The socket sought is the client's: its own end is `client`, its peer the host.
    lookup.request.id.idiag_sport = client.sin_port;
    lookup.request.id.idiag_src[0] = client.sin_addr.s_addr;
    lookup.request.id.idiag_dport = server.sin_port;
    lookup.request.id.idiag_dst[0] = server.sin_addr.s_addr;
    lookup.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    lookup.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return lookup;
}

// The answer must name the very socket asked about: the host's own end of the connection (same
// ports, the other way round) belongs to the host's user and would let anyone in.
[[nodiscard]] bool namesClient(const inet_diag_msg& found, const sockaddr_in& client, const sockaddr_in& server) {
    return found.idiag_family == AF_INET && found.id.idiag_sport == client.sin_port &&
           found.id.idiag_src[0] == client.sin_addr.s_addr && found.id.idiag_dport == server.sin_port &&
           found.id.idiag_dst[0] == server.sin_addr.s_addr;
}

[[nodiscard]] std::expected<uid_t, std::string> readAnswer(int fd, const sockaddr_in& client,
                                                           const sockaddr_in& server) {
    alignas(nlmsghdr) char buffer[8192];
    // The kernel answers while it handles the request: the answer is there, or never comes.
    auto got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) return std::unexpected(systemErrorText("sock_diag recv"));
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, std::size_t(got));
         message = NLMSG_NEXT(message, got)) {
        if (message->nlmsg_type == NLMSG_ERROR) {
            auto* error = static_cast<nlmsgerr*>(NLMSG_DATA(message));
            errno = -error->error;
            return std::unexpected(systemErrorText("sock_diag lookup"));
        }
        if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        auto* found = static_cast<inet_diag_msg*>(NLMSG_DATA(message));
        if (namesClient(*found, client, server)) return uid_t(found->idiag_uid);
    }
    return std::unexpected(std::string{"sock_diag: no answer about the connection"});
}

}  // namespace

std::expected<uid_t, std::string> connectionOwner(const sockaddr_in& client, const sockaddr_in& server) {
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::unexpected(systemErrorText("socket(NETLINK_SOCK_DIAG)"));
    auto lookup = lookupFor(client, server);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::expected<uid_t, std::string> owner = std::unexpected(std::string{});
    if (::sendto(fd, &lookup, sizeof lookup, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        owner = std::unexpected(systemErrorText("sock_diag send"));
    else
        owner = readAnswer(fd, client, server);
    ::close(fd);
    return owner;
}
