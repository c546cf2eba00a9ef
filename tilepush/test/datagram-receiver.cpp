// Test stand-in for the widget host's reload socket: binds a Unix datagram socket at the given path,
// prints "ready", and reports what arrived once its standard input closes.
//
//   tilepush-test-receiver PATH [--hold | --count | --stale]
//     (default)  read as datagrams come; at the end print each one as a line of hex
//     --hold     read nothing until standard input closes, so the queue fills up
//     --count    like the default, but print only the number of datagrams
//     --stale    exit right after binding, leaving a socket file nobody listens on

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Mode { print, hold, count, stale };

struct Receiver {
    int fd = -1;
    Mode mode = Mode::print;
    std::vector<std::string> datagrams;
    long count = 0;
};

[[nodiscard]] bool parseMode(std::string_view text, Mode& mode) {
    if (text == "--hold")
        mode = Mode::hold;
    else if (text == "--count")
        mode = Mode::count;
    else if (text == "--stale")
        mode = Mode::stale;
    else
        return false;
    return true;
}

int bindAt(const char* path) {
    sockaddr_un address{};
    if (std::strlen(path) >= sizeof(address.sun_path)) return -1;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
}

// Reads every datagram waiting now; returns without waiting for more.
void drain(Receiver& receiver) {
    char buffer[65536];
    for (;;) {
        ssize_t size = ::recv(receiver.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (size < 0) return;
        ++receiver.count;
        if (receiver.mode != Mode::count) receiver.datagrams.emplace_back(buffer, static_cast<size_t>(size));
    }
}

[[nodiscard]] bool stdinOpen() {
    char buffer[256];
    return ::read(STDIN_FILENO, buffer, sizeof buffer) > 0;
}

void serve(Receiver& receiver) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {receiver.fd, POLLIN, 0}};
    nfds_t watched = receiver.mode == Mode::hold ? 1 : 2;
    for (;;) {
        if (::poll(fds, watched, -1) < 0) continue;
        if (watched == 2 && (fds[1].revents & POLLIN)) drain(receiver);
        if (fds[0].revents && !stdinOpen()) break;
    }
    drain(receiver);
}

void report(const Receiver& receiver) {
    if (receiver.mode == Mode::count) {
        std::printf("%ld\n", receiver.count);
        return;
    }
    for (const std::string& datagram : receiver.datagrams) {
        for (unsigned char byte : datagram) std::printf("%02x", byte);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    Receiver receiver;
    if (argc < 2 || argc > 3 || (argc == 3 && !parseMode(argv[2], receiver.mode))) {
        std::fprintf(stderr, "usage: tilepush-test-receiver PATH [--hold|--count|--stale]\n");
        return 2;
    }
    receiver.fd = bindAt(argv[1]);
    if (receiver.fd < 0) {
        std::perror("tilepush-test-receiver: bind");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (receiver.mode == Mode::stale) return 0;
    serve(receiver);
    ::unlink(argv[1]);
    report(receiver);
    return 0;
}
