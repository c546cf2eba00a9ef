// The engine against a real HTTP/2 server (nghttpd): concurrent requests share one connection,
// and a later batch reuses it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "testing/child-process.h"
#include "widget/backend/http-engine.h"
#include "widget/records/testing/temp-container.h"
#include "widget/backend/testing/test-tls.h"

namespace {

using namespace std::chrono_literals;

// The port the process listens on over IPv4 once it does: its own listening socket, found by the
// socket's inode among the process's descriptors. The server is started on port 0 and picks it.
std::optional<int> listeningPort(pid_t pid) {
    std::set<std::string> sockets;
    std::error_code error;
    // With an error code, a directory that cannot be opened gives an empty range instead of an
    // exception, so a process that has already gone has no sockets here.
    for (const auto& fd : std::filesystem::directory_iterator{"/proc/" + std::to_string(pid) + "/fd", error}) {
        auto target = std::filesystem::read_symlink(fd.path(), error).string();
        // For "socket:[4711]", 13 characters long, the digits start at 8 and run for 13 - 9 = 4,
        // which drops the closing bracket and leaves "4711".
        if (target.starts_with("socket:[")) sockets.insert(target.substr(8, target.size() - 9));
    }
    // This table covers the whole network namespace, not just this process, so each row has to be
    // matched against the inodes gathered above.
    std::ifstream table{"/proc/" + std::to_string(pid) + "/net/tcp"};
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields{line};
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state != "0A" || !sockets.contains(inode)) continue;  // 0A: listening
        // The local address is hexadecimal, address and port parted by a colon: "0100007F:1F90"
        // gives "1F90", read in base 16 as 8080.
        auto hexPort = std::string_view{local}.substr(local.find(':') + 1);
        int port = 0;
        if (std::from_chars(hexPort.data(), hexPort.data() + hexPort.size(), port, 16).ec == std::errc{}) return port;
    }
    return std::nullopt;
}

// Probes the port over loopback and closes without sending a byte, so the probe leaves no request
// in the server's log.
bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// nghttpd serving `root` over TLS, its verbose log in `log`; stopped by its pid.
struct Nghttpd {
    std::optional<ChildProcess> process;
    int port = 0;

    // The server counts as ready when its port is listed as listening and also accepts a
    // connection; until then port stays 0, which started() reports as failure.
    Nghttpd(const TestCertificate& certificate, const std::filesystem::path& root, const std::filesystem::path& log) {
        logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        process = startChild(
            {.argv = {"nghttpd", "-v", "-d", root.string(), "0", certificate.keyFile, certificate.certificateFile},
             .output = ChildStream::handle,
             .outputHandle = logFd});
        // Up to 500 rounds with a 10 ms pause give the server about 5 s; a process that failed to
        // start skips the loop.
        for (int i = 0; process && i < 500 && port == 0; ++i) {
            if (auto found = listeningPort(process->pid); found && accepts(*found))
                port = *found;
            else
                std::this_thread::sleep_for(10ms);
        }
    }
    ~Nghttpd() {
        process.reset();
        if (logFd >= 0) ::close(logFd);
    }
    bool started() const { return process.has_value() && port != 0; }

private:
    int logFd = -1;
};

// The server's connection ids that carried requests.
std::set<std::string> sessions(const std::filesystem::path& log) {
    std::ifstream in{log};
    std::string text{std::istreambuf_iterator<char>{in}, {}};
    // A set, because each request logs its connection's id again: 60 requests on one connection
    // still leave one entry.
    std::set<std::string> ids;
    // Only connections that carried a request: readiness probes connect and close at once.
    std::regex session{R"(\[id=(\d+)\][^\n]*recv HEADERS)"};
    for (auto it = std::sregex_iterator{text.begin(), text.end(), session}; it != std::sregex_iterator{}; ++it)
        ids.insert((*it)[1]);
    return ids;
}

TEST(HttpEngineHttp2, ConcurrentRequestsShareOneConnection) {
    HttpEngine engine;
    TempContainer folder;
    auto certificate = makeTestCertificate(folder.root);
    auto root = folder.root / "root";
    std::filesystem::create_directories(root / "api" / "cards");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts.
    std::ofstream{root / "api" / "cards" / "my"} << R"({"data":{"items":[]}})";
    auto log = folder.root / "nghttpd.log";
    Nghttpd server{certificate, root, log};
    if (!server.started()) GTEST_SKIP() << "nghttpd is not installed";
    ASSERT_TRUE(accepts(server.port));

    // A failed ASSERT_TRUE leaves just this lambda, so the second batch still runs. The promises
    // are shared with the callbacks, which may then fire after the futures are gone.
    auto batch = [&](int count) {
        std::vector<std::future<HttpResult>> pending;
        for (int i = 0; i < count; ++i) {
            auto done = std::make_shared<std::promise<HttpResult>>();
            pending.push_back(done->get_future());
            HttpRequest request;
            request.url = "https://127.0.0.1:" + std::to_string(server.port) + "/api/cards/my?workspaceId=w" +
                          std::to_string(i) + "&limit=50";
            request.cookie = "sid=1";
            request.trustedCertificatesFile = certificate.certificateFile;
            startTransfer(engine, std::move(request),
                          [done](HttpResult result) { done->set_value(std::move(result)); });
        }
        for (auto& result : pending) {
            auto response = result.get();
            ASSERT_TRUE(response);
            EXPECT_EQ(response->status, 200);
            EXPECT_EQ(response->body, R"({"data":{"items":[]}})");
        }
    };
    // The first batch starts without a connection and waits to learn whether it multiplexes
    // (CURLOPT_PIPEWAIT); the second starts once the first is collected and must find that
    // connection still open.
    batch(30);
    batch(30);
    EXPECT_EQ(sessions(log).size(), 1u);
}

}  // namespace
