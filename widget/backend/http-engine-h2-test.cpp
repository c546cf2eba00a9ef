// The engine against a real HTTP/2 server (nghttpd): concurrent requests share one connection,
// and a later batch reuses it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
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

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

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

    Nghttpd(const TestCertificate& certificate, const std::filesystem::path& root, const std::filesystem::path& log) {
        port = freePort();
        logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        process = startChild({.argv = {"nghttpd", "-v", "-d", root.string(), std::to_string(port), certificate.keyFile,
                                       certificate.certificateFile},
                              .output = ChildStream::handle,
                              .outputHandle = logFd});
        for (int i = 0; process && i < 500 && !accepts(port); ++i) std::this_thread::sleep_for(10ms);
    }
    ~Nghttpd() {
        process.reset();
        if (logFd >= 0) ::close(logFd);
    }
    bool started() const { return process.has_value(); }

private:
    int logFd = -1;
};

// The server's connection ids that carried requests.
std::set<std::string> sessions(const std::filesystem::path& log) {
    std::ifstream in{log};
    std::string text{std::istreambuf_iterator<char>{in}, {}};
    std::set<std::string> ids;
    // Only connections that carried a request: readiness probes connect and close at once.
    std::regex session{R"(\[id=(\d+)\][^\n]*recv HEADERS)"};
    for (auto it = std::sregex_iterator{text.begin(), text.end(), session}; it != std::sregex_iterator{}; ++it)
        ids.insert((*it)[1]);
    return ids;
}

TEST(HttpEngineHttp2, ConcurrentRequestsShareOneConnection) {
    TempContainer folder;
    auto certificate = makeTestCertificate(folder.root);
    auto root = folder.root / "root";
    std::filesystem::create_directories(root / "api" / "cards");
    std::ofstream{root / "api" / "cards" / "my"} << R"({"data":{"items":[]}})";
    auto log = folder.root / "nghttpd.log";
    Nghttpd server{certificate, root, log};
    if (!server.started()) GTEST_SKIP() << "nghttpd is not installed";
    ASSERT_TRUE(accepts(server.port));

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
            startTransfer(std::move(request), [done](HttpResult result) { done->set_value(std::move(result)); });
        }
        for (auto& result : pending) {
            auto response = result.get();
            ASSERT_TRUE(response);
            EXPECT_EQ(response->status, 200);
            EXPECT_EQ(response->body, R"({"data":{"items":[]}})");
        }
    };
    batch(30);
    batch(30);
    EXPECT_EQ(sessions(log).size(), 1u);
}

}  // namespace
