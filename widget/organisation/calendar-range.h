#pragma once
// Whether the calendar can place an instant on a day at all. Outside this range (or for NaN and
// infinities, which a hand-edited cache file can carry) the day arithmetic would overflow, so the
// callers treat such an instant as one the calendar yields no value for.

#include <cmath>

#include "widget/data/instant.h"

// About 7,900 years either side of 2001: far beyond any due date, far inside the tz library's range.
inline constexpr double calendarRangeSeconds = 2.5e11;

inline bool withinCalendarRange(Instant at) {
    return std::isfinite(at.seconds) && std::fabs(at.seconds) <= calendarRangeSeconds;
}
