/*
 * Checks parseDate against a table of texts, each paired with the exact instant it must give or
 * with nullopt, then pins two results to plain seconds since 2001. Comparisons are exact, without
 * a tolerance, so a change in how the parser rounds or orders its arithmetic can fail here.
 */
#include "widget/time/parse-date.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseDate, FormsAndZones) {
    const Instant morning = instantFromUnix(1741944600);  // 2025-03-14T09:30:00Z
    struct Case {
        const char* text;
        std::optional<Instant> expected;
    };
    // Accepted forms come first, then texts that each break a rule. The offset rows name the same
    // moment as the first rows: 12:30 at +03:00 and 04:00 at -05:30 are both 09:30 UTC.
    const Case cases[] = {
        {"2025-03-14T09:30:00Z", morning},
        {"2025-03-14T09:30:00.250Z", morning + 0.25},
        {"2025-03-14T12:30:00.250+03:00", morning + 0.25},
        {"2025-03-14T04:00:00.250-05:30", morning + 0.25},
        {"2025-03-14T09:30:00-00:00", morning},
        {"2025-03-14T09:30:00.2Z", morning + 0.2},
        {"2025-03-14T09:30:00.25Z", morning + 0.25},
        {"2025-03-14T09:30:00.123456Z", morning + 0.123456},
        {"2025-03-14T09:30:00.999999999Z", morning + 0.999999999},
        {"2001-01-01T00:00:00Z", Instant{0}},
        {"2024-02-29T23:59:59Z", instantFromUnix(1709251199)},
        {"2025-03-14", std::nullopt},
        {"2025-03-14 09:30:00Z", std::nullopt},
        {"2025-03-14T09:30:00", std::nullopt},
        {"2025-03-14T09:30:00.250", std::nullopt},
        {"2025-03-14T09:30:00.Z", std::nullopt},
        {"2025-03-14T09:30:00.1234567890Z", std::nullopt},
        {"2025-03-14T09:30Z", std::nullopt},
        {"2025-03-14T09:30:00+0300", std::nullopt},
        {"2025-03-14T09:30:00+03", std::nullopt},
        {"2025-03-14t09:30:00z", std::nullopt},
        {"2025-02-29T09:30:00Z", std::nullopt},
        {"2025-13-01T09:30:00Z", std::nullopt},
        {"2025-03-14T24:00:00Z", std::nullopt},
        {"2025-03-14T09:60:00Z", std::nullopt},
        {"2025-03-14T09:30:00+24:00", std::nullopt},
        {"2025-03-14T09:30:00Zjunk", std::nullopt},
        {" 2025-03-14T09:30:00Z", std::nullopt},
        {"+2025-03-14T09:30:00Z", std::nullopt},
        {"", std::nullopt},
    };
    // The text is streamed so that a failure names its row.
    for (const auto& c : cases) EXPECT_EQ(parseDate(c.text), c.expected) << c.text;
    EXPECT_EQ(parseDate(std::nullopt), std::nullopt);
}

TEST(ParseDate, MillisecondsAreExactInTheCacheForm) {
    // The cache's example: 2025-03-14T09:30:00.25Z is 763637400.25.
    EXPECT_EQ(parseDate("2025-03-14T09:30:00.25Z")->seconds, 763637400.25);
    // 1742050800 in Unix time less 978307200 gives 763743600.
    EXPECT_EQ(parseDate("2025-03-15T15:00:00Z")->seconds, 763743600);
}

}  // namespace
