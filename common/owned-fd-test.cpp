/*
 * Checks with real pipes that a descriptor is closed exactly when its owner lets go of it.
 */
#include "common/owned-fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

// F_GETFD changes nothing and fails on a closed descriptor.
[[nodiscard]] bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(OwnedFd, ClosesWhenItsOwnerGoesAndMovesOnWithoutClosing) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[1]);
    {
        OwnedFd first{fds[0]};
        OwnedFd second{std::move(first)};
        // The moved-from owner must be empty, or both would close the same number.
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), fds[0]);
        EXPECT_TRUE(isOpen(fds[0]));
    }
    EXPECT_FALSE(isOpen(fds[0]));
}

TEST(OwnedFd, ResetAndAssignmentCloseTheOldOneAndReleaseKeepsItOpen) {
    int a[2];
    int b[2];
    ASSERT_EQ(::pipe2(a, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(b, O_CLOEXEC), 0);
    OwnedFd owner{a[0]};
    owner = OwnedFd{b[0]};
    EXPECT_FALSE(isOpen(a[0]));
    EXPECT_EQ(owner.get(), b[0]);
    // a[1] is still open, as the owner held only a[0].
    owner.reset(a[1]);
    EXPECT_FALSE(isOpen(b[0]));
    int kept = owner.release();
    EXPECT_FALSE(owner);
    EXPECT_TRUE(isOpen(kept));
    ::close(kept);
    ::close(b[1]);
}

}  // namespace
