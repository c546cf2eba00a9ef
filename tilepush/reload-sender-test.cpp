/*
 * Runs the reload sender against real Unix datagram sockets in a temporary folder. The fixture
 * opens the sender for each test but binds a listener only when the test calls listen(), so the
 * same address can be tried with no socket, a dead socket file, a live reader or a full queue.
 */
#include "tilepush/reload-sender.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A private folder with an optional listener bound in it.
class ReloadSenderTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tilepush-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/ru.quelt.widget-host.sock";
        address = *toReloadAddress(path);
        sender = openReloadSender();
        ASSERT_GE(sender, 0);
    }

    void TearDown() override {
        closeReloadSender(sender);
        // Still -1 in tests that never listen, which closeReloadSender ignores.
        closeReloadSender(listener);
        std::filesystem::remove_all(folder);
    }

    void listen() {
        listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address.address), address.length), 0);
    }

    std::string receive() {
        char buffer[256];
        // MSG_DONTWAIT makes an empty queue fail at once instead of hanging the test; that failure
        // is returned as an empty string.
        ssize_t size = ::recv(listener, buffer, sizeof buffer, MSG_DONTWAIT);
        return size < 0 ? std::string() : std::string(buffer, static_cast<size_t>(size));
    }

    std::string folder;
    std::string path;
    ReloadAddress address;
    int sender = -1;
    int listener = -1;
};

TEST_F(ReloadSenderTest, SocketNeverBlocksAndIsNotInherited) {
    EXPECT_TRUE(::fcntl(sender, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(::fcntl(sender, F_GETFD) & FD_CLOEXEC);
}

TEST_F(ReloadSenderTest, ListenerGetsExactlyOneDatagramPerSend) {
    listen();
    EXPECT_EQ(sendReload(sender, address), SendOutcome::sent);
    EXPECT_EQ(sendReloadOnce(address), SendOutcome::sent);
    EXPECT_EQ(receive(), "reloadAllTimelines");
    EXPECT_EQ(receive(), "reloadAllTimelines");
    EXPECT_EQ(receive(), "");
}

TEST_F(ReloadSenderTest, NothingBoundIsNoHost) { EXPECT_EQ(sendReload(sender, address), SendOutcome::noHost); }

TEST_F(ReloadSenderTest, MissingFolderIsNoHost) {
    std::filesystem::remove_all(folder);
    EXPECT_EQ(sendReload(sender, address), SendOutcome::noHost);
}

TEST_F(ReloadSenderTest, SocketFileLeftByAStoppedHostIsNoHost) {
    listen();
    // Closing the descriptor leaves the socket file in place, so the send finds the path but is
    // refused.
    closeReloadSender(listener);
    // Keeps TearDown from closing the same descriptor number a second time.
    listener = -1;
    EXPECT_EQ(sendReload(sender, address), SendOutcome::noHost);
}

TEST_F(ReloadSenderTest, FullQueueIsBusyInsteadOfWaiting) {
    listen();
    SendOutcome outcome = SendOutcome::sent;
    // The bound ends the loop even if the queue never fills; the check below then sees sent
    // instead of busy.
    for (int i = 0; i < 100000 && outcome == SendOutcome::sent; ++i) outcome = sendReload(sender, address);
    EXPECT_EQ(outcome, SendOutcome::busy);
    EXPECT_EQ(receive(), "reloadAllTimelines");
    // Reading one datagram made room, so busy is a passing state and the same sender works again.
    EXPECT_EQ(sendReload(sender, address), SendOutcome::sent);
}

TEST_F(ReloadSenderTest, NoSocketIsAFailureNotACrash) { EXPECT_EQ(sendReload(-1, address), SendOutcome::failed); }

}  // namespace
