/*
 * Compares whole messages from systemErrorText, so both the separator and the system's English
 * wording are pinned.
 */
#include "common/system-error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(SystemErrorText, NamesTheCallThenTheSystemsReason) {
    EXPECT_EQ(systemErrorText("open /x/y", ENOENT), "open /x/y: No such file or directory");
    EXPECT_EQ(systemErrorText("bind ru.quelt.widget-host.sock", EADDRINUSE),
              "bind ru.quelt.widget-host.sock: Address already in use");
}

TEST(SystemErrorText, ReadsErrnoWhenNoErrorIsGiven) {
    // Set directly before the call, because the default argument reads errno at the call.
    errno = EACCES;
    EXPECT_EQ(systemErrorText("mkdir /root/x"), "mkdir /root/x: Permission denied");
}

}  // namespace
