#include "widget/time/instant.h"

#include <cmath>

Instant instantNow() {
    auto now = std::chrono::system_clock::now();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    return instantFromUnix(static_cast<double>(micros) / 1e6);
}

SysMicroseconds sysTimeFromInstant(Instant at) {
    // floor, so that an instant a hair before midnight stays on its own day
    auto micros = static_cast<long long>(std::floor(unixFromInstant(at) * 1e6));
    return SysMicroseconds{std::chrono::microseconds{micros}};
}

Instant instantFromSysTime(SysMicroseconds at) {
    return instantFromUnix(static_cast<double>(at.time_since_epoch().count()) / 1e6);
}
