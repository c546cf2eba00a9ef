#pragma once
// How reload requests that come in a burst become reloads: the first request of a burst reloads
// at once; the rest of the burst, however long, makes at most one more reload, when the burst
// has ended. A burst ends after a quiet spell between requests, or a second after it began.
// Pure functions of (state, now), so that the policy is tested without a clock.

#include <chrono>
#include <optional>

using BurstClock = std::chrono::steady_clock;

inline constexpr auto burstQuiet = std::chrono::milliseconds(50);
inline constexpr auto longestBurst = std::chrono::seconds(1);

struct ReloadBurst {
    std::optional<BurstClock::time_point> began;  // absent: no burst under way
    BurstClock::time_point lastRequest;
    bool more = false;  // requests came after the first one
};

// A reload request came at `now`; true when it reloads at once.
[[nodiscard]] bool onReloadRequest(ReloadBurst& burst, BurstClock::time_point now);
// When the burst under way ends, if one is.
[[nodiscard]] std::optional<BurstClock::time_point> burstEnd(const ReloadBurst& burst);
// Ends the burst if its end has come; true when its later requests make one more reload.
[[nodiscard]] bool endBurstIfDue(ReloadBurst& burst, BurstClock::time_point now);
