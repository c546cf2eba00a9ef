#pragma once
// Plain TCP clients of the host for tests: requests written by hand, answers read as they come.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

// A connection to 127.0.0.1:`port`, or -1.
inline int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A connection from an IPv6 socket to `address` (::1, or ::ffff:127.0.0.1 for the IPv4 loopback
// reached the way dual-stack clients do), port `port`; or -1.
inline int connectTo6(int port, const in6_addr& address) {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 peer{};
    peer.sin6_family = AF_INET6;
    peer.sin6_port = htons(std::uint16_t(port));
    peer.sin6_addr = address;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline in6_addr mappedLoopback() {
    in6_addr address{};
    address.s6_addr[10] = 0xff;
    address.s6_addr[11] = 0xff;
    address.s6_addr[12] = 127;
    address.s6_addr[15] = 1;
    return address;
}

// A connection that has sent "GET `target`" with `headers` (each "Name: value\r\n").
inline int sendGet(int port, const std::string& target, const std::string& headers = {}) {
    int fd = connectTo(port);
    if (fd < 0) return fd;
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
                          "Connection: close\r\n\r\n";
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

// What arrives within `limit`, until the host closes or `until` shows up in it.
inline std::string readFor(int fd, std::chrono::milliseconds limit, const std::string& until = {}) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!until.empty() && got.find(until) != std::string::npos) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[8192];
        auto read = ::recv(fd, buffer, sizeof buffer, 0);
        if (read <= 0) break;
        got.append(buffer, std::size_t(read));
    }
    return got;
}

// True when something (an answer, or the end) is waiting to be read now.
inline bool answered(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}
