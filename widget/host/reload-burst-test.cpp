#include "widget/host/reload-burst.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A timeline of reload requests and looks at the clock: which of them reload.
TEST(ReloadBurst, FirstRequestReloadsAtOnceTheRestOnceWhenTheBurstEnds) {
    enum Kind { request, look };
    struct Step {
        Kind kind;
        std::chrono::milliseconds at;
        bool reloads;
        const char* what;
    } steps[] = {
        {look, 0ms, false, "nothing under way"},
        {request, 0ms, true, "the first request reloads at once"},
        {look, 10ms, false, "the burst goes on"},
        {request, 20ms, false, "a later request waits for the burst's end"},
        {request, 60ms, false, "quiet under 50 ms: the same burst"},
        {look, 109ms, false, "49 ms of quiet"},
        {look, 110ms, true, "50 ms of quiet: one more reload"},
        {look, 500ms, false, "and nothing after"},
        {request, 1000ms, true, "a new burst reloads at once"},
        {look, 1050ms, false, "a burst of one request makes no more reloads"},
        {request, 2000ms, true, "a long burst..."},
    };
    ReloadBurst burst;
    auto start = BurstClock::time_point{};
    for (const auto& step : steps) {
        auto now = start + step.at;
        bool reloads = step.kind == request ? onReloadRequest(burst, now) : endBurstIfDue(burst, now);
        EXPECT_EQ(reloads, step.reloads) << step.what;
    }
    // ...of a request every 40 ms for 3 s is cut after a second, and each second makes one more.
    int reloads = 0;
    for (auto at = 2040ms; at <= 5000ms; at += 40ms) {
        reloads += endBurstIfDue(burst, start + at) ? 1 : 0;
        reloads += onReloadRequest(burst, start + at) ? 1 : 0;
    }
    EXPECT_GE(reloads, 3);
    EXPECT_LE(reloads, 6);
    EXPECT_EQ(burstEnd(burst), start + 5000ms + burstQuiet);
}

TEST(ReloadBurst, EndIsTheEarlierOfQuietAndTheLongestBurst) {
    ReloadBurst burst;
    auto t0 = BurstClock::time_point{};
    EXPECT_FALSE(burstEnd(burst));
    (void)onReloadRequest(burst, t0);
    EXPECT_EQ(burstEnd(burst), t0 + burstQuiet);
    for (auto at = 40ms; at <= 980ms; at += 40ms) EXPECT_FALSE(onReloadRequest(burst, t0 + at));
    EXPECT_EQ(burstEnd(burst), t0 + longestBurst);
    // A request after a quiet spell that nobody looked at yet belongs to a new burst.
    EXPECT_TRUE(onReloadRequest(burst, t0 + 5s));
}

}  // namespace
