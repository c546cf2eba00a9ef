/*
 * Checks that shortTimeOfDay takes the hour from the calendar and only the spelling from the
 * locale: 14:05 in Moscow is 20:05 in Tokyo, still written the Russian way.
 */
#include "widget/presentation/time-of-day.h"

#include <gtest/gtest.h>

#include "widget/presentation/testing/view-fixtures.h"

namespace {

using namespace testing_support;

TEST(TimeOfDay, ShortStyleOfTheLocaleOnTheCalendarsWallClock) {
    Instant at = moscowTime(2025, 3, 12, 14, 5);
    EXPECT_EQ(shortTimeOfDay(at, moscow(), "ru_RU"), "14:05");
    EXPECT_EQ(shortTimeOfDay(at, moscow(), "en_US"), "2:05\u202FPM");
    EXPECT_EQ(shortTimeOfDay(at, *Calendar::named("Asia/Tokyo"), "ru_RU"), "20:05");
    // across a daylight-saving change the calendar alone decides the hour
    auto berlin = *Calendar::named("Europe/Berlin");
    // The very instant Berlin jumps from 02:00 to 03:00.
    EXPECT_EQ(shortTimeOfDay(instantFromUnix(1743296400), berlin, "de_DE"), "03:00");  // 2025-03-30 01:00 UTC
}

}  // namespace
