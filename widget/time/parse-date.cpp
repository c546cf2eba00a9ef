/*
 * Parses a timestamp in one pass from left to right, with a shared position that two small helpers
 * move past what they accept. The first mismatch ends the parse with nullopt. Field ranges are
 * checked once the whole text has matched, and only then are date, time and offset combined into
 * an Instant.
 */
#include "widget/time/parse-date.h"

#include <date/date.h>

namespace {

// Reads exactly `count` digits at `at`, advancing it.
[[nodiscard]] std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

// On a mismatch the position stays put, so the caller can probe for an optional '.' or 'Z' and
// then try something else.
[[nodiscard]] bool literal(std::string_view text, std::size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

}  // namespace

std::optional<Instant> parseDate(std::optional<std::string_view> maybeText) {
    if (!maybeText) return std::nullopt;
    std::string_view text = *maybeText;
    std::size_t at = 0;
    auto year = digits(text, at, 4);
    if (!year || !literal(text, at, '-')) return std::nullopt;
    auto month = digits(text, at, 2);
    if (!month || !literal(text, at, '-')) return std::nullopt;
    auto day = digits(text, at, 2);
    if (!day || !literal(text, at, 'T')) return std::nullopt;
    auto hour = digits(text, at, 2);
    if (!hour || !literal(text, at, ':')) return std::nullopt;
    auto minute = digits(text, at, 2);
    if (!minute || !literal(text, at, ':')) return std::nullopt;
    auto second = digits(text, at, 2);
    if (!second) return std::nullopt;

    double fraction = 0;
    if (literal(text, at, '.')) {
        // Digits as one integer over a power of ten: a single rounding, so ".25" is exactly 0.25.
        std::size_t start = at;
        long long numerator = 0;
        double denominator = 1;
        // Stops after ten digits, which is enough to tell that there are too many and keeps the
        // numerator far from overflow.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 10) {
            numerator = numerator * 10 + (text[at] - '0');
            denominator *= 10;
            ++at;
        }
        if (at == start || at - start > 9) return std::nullopt;
        fraction = double(numerator) / denominator;
    }

    int offsetSeconds = 0;
    if (!literal(text, at, 'Z')) {
        if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
        int sign = text[at++] == '-' ? -1 : 1;
        auto offsetHour = digits(text, at, 2);
        if (!offsetHour || !literal(text, at, ':')) return std::nullopt;
        auto offsetMinute = digits(text, at, 2);
        if (!offsetMinute || *offsetHour > 23 || *offsetMinute > 59) return std::nullopt;
        // Local time is ahead of UTC when the sign is plus, so this is subtracted below: 12:30 at
        // +03:00 loses 10800 seconds and becomes 09:30.
        offsetSeconds = sign * (*offsetHour * 3600 + *offsetMinute * 60);
    }
    if (at != text.size()) return std::nullopt;

    date::year_month_day ymd{date::year{*year}, date::month{unsigned(*month)}, date::day{unsigned(*day)}};
    // Rejects days the month lacks, such as 29 February 2025, and also hour 24 and second 60.
    if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    long long days = date::sys_days{ymd}.time_since_epoch().count();
    long long unixSeconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    // The fraction goes in last, after the shift to 2001, where the smaller number leaves a double
    // more room for it.
    return instantFromUnix(double(unixSeconds)) + fraction;
}
