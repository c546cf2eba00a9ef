/*
 * Checks that the first status requested is kept and that a waiter receives a status set by
 * another thread, whether it arrives before or during the wait.
 */
#include "soundtap/quit-signal.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(QuitSignal, FirstRequestWins) {
    QuitSignal quit;
    requestQuit(quit, 1);
    requestQuit(quit, 0);

    EXPECT_EQ(waitForQuit(quit), 1);
}

TEST(QuitSignal, WaiterWakesForARequestFromAnotherThread) {
    QuitSignal quit;
    std::thread requester{[&] { requestQuit(quit, 0); }};

    EXPECT_EQ(waitForQuit(quit), 0);
    requester.join();
}

}  // namespace
