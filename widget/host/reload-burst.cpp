/*
 * Holds a burst as a plain value that each request extends; nothing here waits, so the caller must
 * look again at burstEnd for the later requests to get their reload.
 */
#include "widget/host/reload-burst.h"

#include <algorithm>

bool onReloadRequest(ReloadBurst& burst, BurstClock::time_point now) {
    // Dropping the result loses nothing: this request opens a new burst and reloads at once.
    if (burst.began && now >= *burstEnd(burst)) (void)endBurstIfDue(burst, now);  // a late look: it was over
    if (!burst.began) {
        burst = ReloadBurst{now, now, false};
        return true;
    }
    burst.lastRequest = now;
    burst.more = true;
    return false;
}

std::optional<BurstClock::time_point> burstEnd(const ReloadBurst& burst) {
    if (!burst.began) return std::nullopt;
    return std::min(burst.lastRequest + burstQuiet, *burst.began + longestBurst);
}

bool endBurstIfDue(ReloadBurst& burst, BurstClock::time_point now) {
    auto end = burstEnd(burst);
    if (!end || now < *end) return false;
    bool more = burst.more;
    burst = ReloadBurst{};
    return more;
}
