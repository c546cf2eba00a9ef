/*
 * Checks the due chip's text and tone against fixed tables of local times. The first tests cover
 * formatDay alone: month names, the calendar's zone and instants that cannot be placed. The table
 * for dueLabel then walks the day distance from overdue to a week ahead, and checks dayDiff beside
 * the label so that a failure shows whether the distance or the wording is off.
 */
#include "widget/organisation/due-label.h"

#include <gtest/gtest.h>

#include <limits>

#include "widget/organisation/due-bucket.h"
#include "widget/organisation/testing/test-clock.h"

namespace {

using enum DueTone;

TEST(FormatDay, DayNumberAndGenitiveMonth) {
    auto berlin = zoneCalendar("Europe/Berlin");
    struct Row {
        int month, day;
        const char* text;
    };
    const Row rows[] = {
        {1, 1, "1 янв"}, {2, 28, "28 фев"},  {3, 5, "5 мар"},    {4, 10, "10 апр"},
        {5, 9, "9 мая"}, {6, 1, "1 июн"},    {7, 31, "31 июл"},  {8, 15, "15 авг"},
        {9, 2, "2 сен"}, {10, 26, "26 окт"}, {11, 30, "30 ноя"}, {12, 31, "31 дек"},
    };
    for (const auto& row : rows) {
        // The first and the last second of a local day must give the same text, in winter and in
        // summer time.
        EXPECT_EQ(formatDay(localTime(berlin, 2025, row.month, row.day, 0, 0), berlin), row.text);
        EXPECT_EQ(formatDay(localTime(berlin, 2025, row.month, row.day, 23, 59, 59), berlin), row.text);
    }
}

TEST(FormatDay, DayIsTakenInTheCalendarsZone) {
    // 20:00 UTC on 8 May is already 05:00 on the 9th in Tokyo, but 16:00 on the 8th in New York.
    Instant at = localTime(Calendar::utc(), 2025, 5, 8, 20, 0);
    EXPECT_EQ(formatDay(at, Calendar::utc()), "8 мая");
    EXPECT_EQ(formatDay(at, zoneCalendar("Asia/Tokyo")), "9 мая");
    EXPECT_EQ(formatDay(at, zoneCalendar("America/New_York")), "8 мая");
}

TEST(FormatDay, AnInstantTheCalendarCannotPlaceHasDayZeroOfJanuary) {
    // Neither NaN nor 1e300 is a usable instant, so formatDay keeps its starting day 0 and month
    // 1.
    EXPECT_EQ(formatDay(Instant{std::numeric_limits<double>::quiet_NaN()}, Calendar::utc()), "0 янв");
    EXPECT_EQ(formatDay(Instant{1e300}, Calendar::utc()), "0 янв");
}

TEST(DueLabel, EveryRowOfTheRule) {
    auto berlin = zoneCalendar("Europe/Berlin");
    auto at = [&](int month, int day, int hour = 12, int minute = 0) {
        return localTime(berlin, 2025, month, day, hour, minute);
    };
    struct Row {
        const char* what;
        Instant now;
        std::optional<Instant> due;
        DueLabel label;
        int days;  // dayDiff, to show which row of the rule is hit
    };
    // The edges are at distances 1 to 2, where words give way to weekdays, and 6 to 7, where
    // weekdays give way to dates. Subtracting 365 days from 31 December 2025 gives 31 December
    // 2024, two days before 2 January. Berlin skips an hour on 30 March 2025, so 23:30 on the 29th
    // to 00:30 on the 31st is only 24 hours, yet two calendar days.
    const Row rows[] = {
        {"no due date", at(3, 7), std::nullopt, {"Срок", empty}, 0},
        {"d = -1, 23:59 yesterday", at(3, 7), at(3, 6, 23, 59), {"6 мар", overdue}, -1},
        {"an overdue date, never a weekday", at(3, 13), at(3, 12, 9), {"12 мар", overdue}, -1},
        {"overdue from last year", at(1, 2), at(12, 31) - 365 * 86400.0, {"31 дек", overdue}, -2},
        {"d = 0, an hour already past", at(3, 7), at(3, 7, 8), {"Сегодня", today}, 0},
        {"d = 0, late tonight", at(3, 7), at(3, 7, 23, 59), {"Сегодня", today}, 0},
        {"d = 1, 00:01 tomorrow", at(3, 7), at(3, 8, 0, 1), {"Завтра", normal}, 1},
        {"d = 2, the due date's weekday", at(3, 7), at(3, 9), {"Вс", normal}, 2},
        {"d = 3", at(3, 7), at(3, 10), {"Пн", normal}, 3},
        {"d = 4", at(3, 7), at(3, 11), {"Вт", normal}, 4},
        {"d = 5", at(3, 7), at(3, 12), {"Ср", normal}, 5},
        {"d = 6", at(3, 7), at(3, 13, 23, 59), {"Чт", normal}, 6},
        {"d = 7", at(3, 7), at(3, 14, 0, 0), {"14 мар", normal}, 7},
        {"d = 8", at(3, 7), at(3, 15), {"15 мар", normal}, 8},
        {"Friday three days on", at(3, 4), at(3, 7), {"Пт", normal}, 3},
        {"Saturday four days on", at(3, 4), at(3, 8), {"Сб", normal}, 4},
        {"d = 2 across the 23-hour day", at(3, 29, 23, 30), at(3, 31, 0, 30), {"Пн", normal}, 2},
        {"d = 7 into May", at(5, 2), at(5, 9), {"9 мая", normal}, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Without a due date there is no distance to check, and the row's days value goes unused.
        if (row.due) {
            EXPECT_EQ(dayDiff(*row.due, row.now, berlin), row.days);
        }
        auto label = dueLabel(row.due, row.now, berlin);
        EXPECT_EQ(label.text, row.label.text);
        // Comparing names instead of enum values makes a failed check print the tone as a word.
        EXPECT_EQ(dueToneName(label.tone), dueToneName(row.label.tone));
    }
}

TEST(DueLabel, WeekdayTableIsIndexedFromSunday) {
    EXPECT_EQ(weekdaysShort[0], "Вс");
    EXPECT_EQ(weekdaysShort[1], "Пн");
    EXPECT_EQ(weekdaysShort[6], "Сб");
    EXPECT_EQ(monthsShort[4], "мая");
}

}  // namespace
