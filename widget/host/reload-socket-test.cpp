/*
 * Checks where the reload socket lives, then its life on real datagram sockets: opened, written to
 * by throwaway clients, drained, closed and reopened. Each test gets a fresh folder that TearDown
 * removes, so socket files left behind by one test never meet another.
 */
#include "widget/host/reload-socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Sets a variable, or unsets it when the value is null, and puts the earlier state back at the end
// of the scope, even when a failed assertion leaves the test early.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> saved;
    ScopedEnv(std::string variable, const char* value) : name(std::move(variable)) {
        if (const char* old = std::getenv(name.c_str())) saved = old;
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    ~ScopedEnv() {
        if (saved)
            setenv(name.c_str(), saved->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

struct ReloadSocketTest : testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        char pattern[] = "/tmp/quelt-reload-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Each call sends one datagram from a new unbound socket. The result is not checked, so a
    // failed send shows only as a request that never arrives.
    static void send(const std::string& path, std::string_view text) {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
    }
};

TEST_F(ReloadSocketTest, PathFollowsRuntimeDirThenContainer) {
    ScopedEnv data{"XDG_DATA_HOME", "/data/home"};
    {
        ScopedEnv runtime{"XDG_RUNTIME_DIR", "/run/user/7"};
        EXPECT_EQ(reloadSocketPath(processPathEnvironment()), "/run/user/7/ru.quelt.widget-host.sock");
    }
    // Unset, relative and empty values all fall through to the data folder.
    for (const char* runtime : {static_cast<const char*>(nullptr), "relative/run", ""}) {
        ScopedEnv unset{"XDG_RUNTIME_DIR", runtime};
        EXPECT_EQ(reloadSocketPath(processPathEnvironment()),
                  "/data/home/group-containers/Z9K4PQ7TXM.ru.quelt.desktop/widget-host.sock");
    }
    ScopedEnv noRuntime{"XDG_RUNTIME_DIR", nullptr};
    // Stacks on the earlier `data` guard: destroyed first, this one restores "/data/home", and
    // `data` then restores what the process started with.
    ScopedEnv noData{"XDG_DATA_HOME", nullptr};
    ScopedEnv noHome{"HOME", nullptr};
    EXPECT_FALSE(reloadSocketPath(processPathEnvironment()));
}

TEST_F(ReloadSocketTest, ReceivesReloadRequestsAndIgnoresOtherText) {
    auto path = (dir / "host.sock").string();
    auto socket = openReloadSocket(path);
    ASSERT_TRUE(socket) << socket.error();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_FALSE(drainReloadRequests(*socket));
    send(path, "hello");
    // Begins with the request's text but is longer: the whole datagram has to match, not a prefix.
    send(path, "reloadAllTimelinesAndMore");
    EXPECT_FALSE(drainReloadRequests(*socket));
    for (int i = 0; i < 5; ++i) send(path, "reloadAllTimelines");
    EXPECT_TRUE(drainReloadRequests(*socket));
    EXPECT_FALSE(drainReloadRequests(*socket));  // a burst is read as one request
    closeReloadSocket(*socket);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReloadSocketTest, ReplacesAStaleSocketButNotALiveOneOrAFile) {
    auto path = (dir / "host.sock").string();
    auto first = openReloadSocket(path);
    ASSERT_TRUE(first);
    EXPECT_FALSE(openReloadSocket(path));  // another host listens there
    ::close(first->fd);                    // that host died without cleaning up
    // Closing the descriptor leaves the socket file on disk, so this open finds a file that
    // refuses connections and replaces it.
    auto second = openReloadSocket(path);
    ASSERT_TRUE(second) << second.error();
    // `first` still holds a closed descriptor number that `second` may have been given, so only
    // `second` is closed.
    closeReloadSocket(*second);

    auto file = (dir / "plain").string();
    std::ofstream{file} << "not a socket";
    EXPECT_FALSE(openReloadSocket(file));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(openReloadSocket((dir / std::string(200, 'x')).string()));  // too long for an address
}

}  // namespace
