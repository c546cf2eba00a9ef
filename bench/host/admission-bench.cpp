// The host's cost per connection and per page: asking the kernel who opened a loopback connection
// (over the one netlink socket the host keeps, and over a socket opened per lookup), and making a
// page's nonce (the host's keyed generator, and a std::random_device per page).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "widget/host/nonce-source.h"
#include "widget/host/peer-owner.h"
#include "widget/presentation/toolkit/html-renderer.h"

namespace {

// A loopback connection whose client end is asked about.
struct Connection {
    int listener = -1;
    int client = -1;
    SocketEnd clientEnd;
    SocketEnd serverEnd;

    // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname writes it
    // back so that connect has somewhere to go. Nothing calls accept: the kernel completes the
    // handshake in the listen queue, which is enough for both ends to exist while the object
    // lives.
    Connection() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        (void)::bind(listener, reinterpret_cast<sockaddr*>(&address), size);
        (void)::listen(listener, 1);
        (void)::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        (void)::connect(client, reinterpret_cast<sockaddr*>(&address), size);
        // Room for whatever address family the kernel reports. The length is both input and output
        // for getsockname and getpeername, so it is set to the full size before each call.
        sockaddr_storage end{};
        size = sizeof end;
        (void)::getsockname(client, reinterpret_cast<sockaddr*>(&end), &size);
        clientEnd = socketEnd(reinterpret_cast<sockaddr*>(&end), size).value_or(SocketEnd{});
        size = sizeof end;
        (void)::getpeername(client, reinterpret_cast<sockaddr*>(&end), &size);
        serverEnd = socketEnd(reinterpret_cast<sockaddr*>(&end), size).value_or(SocketEnd{});
    }
    ~Connection() {
        ::close(client);
        ::close(listener);
    }
};

void ownerOverTheKeptSocket(benchmark::State& state) {
    Connection connection;
    // Opened before the loop, so the timings hold the lookup alone.
    auto lookup = openOwnerLookup();
    // After an error is set here the loop runs no iteration, so the empty result is not
    // dereferenced.
    if (!lookup) state.SkipWithError(lookup.error().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(connectionOwner(*lookup, connection.clientEnd, connection.serverEnd));
    if (lookup) closeOwnerLookup(*lookup);
}
BENCHMARK(ownerOverTheKeptSocket);

void ownerOverASocketPerLookup(benchmark::State& state) {
    Connection connection;
    for (auto _ : state) {
        // Opening and closing belong to the timed body here; the difference from
        // ownerOverTheKeptSocket is the price of a fresh socket.
        auto lookup = openOwnerLookup();
        if (!lookup) {
            state.SkipWithError(lookup.error().c_str());
            // SkipWithError does not leave an iteration that has begun, and the next statement
            // would dereference the empty result.
            break;
        }
        benchmark::DoNotOptimize(connectionOwner(*lookup, connection.clientEnd, connection.serverEnd));
        closeOwnerLookup(*lookup);
    }
}
BENCHMARK(ownerOverASocketPerLookup);

void nonceFromTheKeyedGenerator(benchmark::State& state) {
    // Seeding happens once, outside the timing; an iteration is one nextNonce call.
    auto source = seededNonceSource();
    if (!source) state.SkipWithError(source.error().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(nextNonce(*source));
}
BENCHMARK(nonceFromTheKeyedGenerator);

void nonceFromARandomDevicePerPage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ui::randomNonce());
}
BENCHMARK(nonceFromARandomDevicePerPage);

}  // namespace

BENCHMARK_MAIN();
