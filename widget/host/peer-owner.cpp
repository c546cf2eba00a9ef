/*
 * Finds out which user opened a TCP connection by asking the kernel over a netlink sock_diag
 * socket. An OwnerLookup holds that socket and the number of the last question, so it must be
 * opened before a question and takes one question at a time. Each lookup discards old replies,
 * sends the two ends of the connection, picks out the reply with the current number, and takes a
 * uid from it only if it describes the client's own socket and a process still holds that socket.
 * What can't be established comes back as an error text, not as a uid. Ports and addresses stay in
 * network byte order throughout, so they are compared without conversion.
 */
#include "widget/host/peer-owner.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/system-error.h"

namespace {

// Sent as one block of memory: the netlink header (16 bytes) must be followed directly by its
// payload (56 bytes), 72 in all.
struct Question {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

[[nodiscard]] Question questionFor(const SocketEnd& client, const SocketEnd& server, std::uint32_t sequence) {
    Question question{};
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST;  // one socket, not a dump
    question.header.nlmsg_seq = sequence;
    // An IPv4 lookup also finds an IPv6 client socket connected to ::ffff:127.0.0.1.
    question.request.sdiag_family = std::uint8_t(client.family);
    question.request.sdiag_protocol = IPPROTO_TCP;
    // No state is ruled out here; isLive judges the state of whatever socket is reported.
    question.request.idiag_states = ~0u;
    // The socket sought is the client's: its own end is `client`, its peer the host.
    question.request.id.idiag_sport = client.port;
    question.request.id.idiag_dport = server.port;
    std::memcpy(question.request.id.idiag_src, client.address.data(), sizeof question.request.id.idiag_src);
    std::memcpy(question.request.id.idiag_dst, server.address.data(), sizeof question.request.id.idiag_dst);
    // The cookie would pin the question to one known kernel socket. We know only addresses and
    // ports, so this value tells the kernel not to compare it.
    question.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return question;
}

// An address of the answer as the end asked about would write it: an IPv6 socket reports an IPv4
// peer in its mapped form.
[[nodiscard]] bool sameAddress(int answerFamily, const std::uint32_t (&found)[4], const SocketEnd& asked) {
    if (asked.family == AF_INET6) return answerFamily == AF_INET6 && std::memcmp(found, asked.address.data(), 16) == 0;
    if (answerFamily == AF_INET) return found[0] == asked.address[0];
    return answerFamily == AF_INET6 && found[0] == 0 && found[1] == 0 && found[2] == htonl(0xffff) &&
           found[3] == asked.address[0];
}

// Only a socket that a process still holds has an owner: the leftovers of a closed one (a
// TIME_WAIT or orphaned FIN_WAIT2 socket, inode 0) are reported as root's.
[[nodiscard]] bool isLive(const inet_diag_msg& found) {
    // The two FIN_WAIT states cover a client that has shut down its sending side but still holds
    // the socket to read the answer; the inode then tells it from a leftover in the same state.
    bool connected = found.idiag_state == TCP_ESTABLISHED || found.idiag_state == TCP_FIN_WAIT1 ||
                     found.idiag_state == TCP_FIN_WAIT2;
    return connected && found.idiag_inode != 0;
}

[[nodiscard]] std::expected<inet_diag_msg, std::string> readAnswer(OwnerLookup& lookup) {
    alignas(nlmsghdr) char buffer[8192];
    // The kernel answers while it handles the question: the answer is there, or never comes.
    auto got = ::recv(lookup.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) return std::unexpected(systemErrorText("sock_diag recv"));
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, std::size_t(got));
         message = NLMSG_NEXT(message, got)) {
        // A reply to another question may describe another connection, so it is skipped and not
        // judged.
        if (message->nlmsg_seq != lookup.sequence) continue;
        if (message->nlmsg_type == NLMSG_ERROR) {
            auto* error = static_cast<nlmsgerr*>(NLMSG_DATA(message));
            // Netlink carries the errno negated: -ENOENT, for a connection the kernel doesn't
            // know, is turned back into ENOENT for the text.
            return std::unexpected(systemErrorText("sock_diag lookup", -error->error));
        }
        // The length is checked before the copy below, which would otherwise read beyond a short
        // message.
        if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        inet_diag_msg found;
        std::memcpy(&found, NLMSG_DATA(message), sizeof found);
        return found;
    }
    return std::unexpected(std::string{"sock_diag: no answer about the connection"});
}

// Whatever an earlier question left unread is not an answer to the next one.
void drain(OwnerLookup& lookup) {
    alignas(nlmsghdr) char buffer[8192];
    // MSG_DONTWAIT makes recv fail once the queue is empty, which ends the loop instead of
    // blocking the caller.
    while (::recv(lookup.fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}
}

// Owns one descriptor and closes it on whichever return path is taken. Copying is deleted because
// two owners would close the same number twice; a negative value, from a failed socket call, is
// left alone.
struct Descriptor {
    int fd = -1;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The port stays 0, so that bind picks a free one.
[[nodiscard]] sockaddr_storage loopbackAddress(int family) {
    sockaddr_storage storage{};
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    return storage;
}

[[nodiscard]] std::optional<SocketEnd> endOf(int fd, bool peer) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    auto* address = reinterpret_cast<sockaddr*>(&storage);
    if ((peer ? ::getpeername(fd, address, &length) : ::getsockname(fd, address, &length)) != 0) return std::nullopt;
    return socketEnd(address, length);
}

}  // namespace

// Gives nothing for a null address, a family other than IPv4 and IPv6, or a length too short for
// its family. The bytes are copied into a properly typed structure before any field is read.
std::optional<SocketEnd> socketEnd(const sockaddr* address, socklen_t length) {
    if (!address) return std::nullopt;
    SocketEnd end;
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        sockaddr_in v4{};
        std::memcpy(&v4, address, sizeof v4);
        end.address[0] = v4.sin_addr.s_addr;
        end.port = v4.sin_port;
        return end;
    }
    if (address->sa_family != AF_INET6 || length < socklen_t(sizeof(sockaddr_in6))) return std::nullopt;
    sockaddr_in6 v6{};
    std::memcpy(&v6, address, sizeof v6);
    end.port = v6.sin6_port;
    // In ::ffff:a.b.c.d the last four of the 16 bytes are the IPv4 address. Reducing it to that
    // makes both spellings of one end compare equal; the family is left at its initial value, as
    // in the IPv4 branch above.
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
        std::memcpy(end.address.data(), v6.sin6_addr.s6_addr + 12, 4);
        return end;
    }
    end.family = AF_INET6;
    std::memcpy(end.address.data(), v6.sin6_addr.s6_addr, 16);
    return end;
}

std::expected<OwnerLookup, std::string> openOwnerLookup() {
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::unexpected(systemErrorText("socket(NETLINK_SOCK_DIAG)"));
    return OwnerLookup{fd, 0};
}

void closeOwnerLookup(OwnerLookup& lookup) {
    if (lookup.fd >= 0) ::close(lookup.fd);
    // With -1 stored, a second close does nothing and askAboutSocket refuses the lookup.
    lookup.fd = -1;
}

// Identity is checked before liveness. For a client on port 40000 and a host on 8123, an answer
// with source 8123 and destination 40000 is refused, although it belongs to the same connection.
std::expected<uid_t, std::string> ownerInAnswer(const inet_diag_msg& found, const SocketEnd& client,
                                                const SocketEnd& server) {
    // The answer must name the very socket asked about: the host's own end of the connection (same
    // ports, the other way round) belongs to the host's user and would let anyone in.
    bool namesClient = found.id.idiag_sport == client.port && found.id.idiag_dport == server.port &&
                       sameAddress(found.idiag_family, found.id.idiag_src, client) &&
                       sameAddress(found.idiag_family, found.id.idiag_dst, server);
    if (!namesClient) return std::unexpected(std::string{"sock_diag: the answer names another socket"});
    // Without this check a leftover's uid 0 would pass for the owner wherever the host itself runs
    // as root.
    if (!isLive(found)) return std::unexpected(std::string{"the client's socket is already closed"});
    return uid_t(found.idiag_uid);
}

std::expected<inet_diag_msg, std::string> askAboutSocket(OwnerLookup& lookup, const SocketEnd& client,
                                                         const SocketEnd& server) {
    if (lookup.fd < 0) return std::unexpected(std::string{"sock_diag: no socket"});
    drain(lookup);
    // The number is raised before the question is built, so the question and readAnswer's
    // comparison use the same value; the first question goes out as 1.
    auto question = questionFor(client, server, ++lookup.sequence);
    // The port id stays 0, which is the kernel's own netlink address.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(lookup.fd, &question, sizeof question, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::unexpected(systemErrorText("sock_diag send"));
    return readAnswer(lookup);
}

// Both ends are named from the client's side: for an accepted socket, `client` is its peer address
// and `server` its local one.
std::expected<uid_t, std::string> connectionOwner(OwnerLookup& lookup, const SocketEnd& client,
                                                  const SocketEnd& server) {
    auto found = askAboutSocket(lookup, client, server);
    if (!found) return std::unexpected(found.error());
    return ownerInAnswer(*found, client, server);
}

// Proves the lookup on a connection whose owner is known: it listens on a loopback port, connects
// to it from this same process, and expects the kernel to name our effective uid. Both sockets are
// closed on return.
std::expected<void, std::string> checkOwnerLookup(OwnerLookup& lookup, int family) {
    auto failed = [&] {
        return std::unexpected(
            systemErrorText(family == AF_INET6 ? "a test connection on [::1]" : "a test connection on 127.0.0.1"));
    };
    Descriptor listener{::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    auto address = loopbackAddress(family);
    socklen_t size = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    // getsockname writes the port chosen by bind back into `address`, which the connect below then
    // uses.
    if (listener.fd < 0 || ::bind(listener.fd, raw, size) != 0 || ::listen(listener.fd, 1) != 0 ||
        ::getsockname(listener.fd, raw, &size) != 0)
        return failed();
    Descriptor client{::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    // No accept is needed: the kernel completes the handshake into the listener's backlog, so a
    // blocking connect returns with the connection established.
    if (client.fd < 0 || ::connect(client.fd, raw, size) != 0) return failed();
    auto clientEnd = endOf(client.fd, false);
    auto serverEnd = endOf(client.fd, true);
    if (!clientEnd || !serverEnd) return failed();
    auto owner = connectionOwner(lookup, *clientEnd, *serverEnd);
    if (!owner) return std::unexpected(owner.error());
    // An answer alone isn't enough: a kernel that names someone else for our own socket can't be
    // used to tell users apart.
    if (*owner != ::geteuid())
        return std::unexpected("the kernel names uid " + std::to_string(*owner) +
                               " as the owner of our own connection");
    return {};
}
