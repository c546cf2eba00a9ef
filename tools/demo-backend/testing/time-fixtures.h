#pragma once
// Time helpers for the demo backend's unit tests: a zone for the test's length, UTC instants, and reading
// the timestamps the backend writes.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "tools/demo-backend/demo-time.h"

// Sets TZ for the lifetime of the value and restores the old one afterwards.
struct ScopedZone {
    std::optional<std::string> previous;

    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        if (previous) {
            ::setenv("TZ", previous->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;
};

// A UTC date and time.
[[nodiscard]] inline DemoTime utcTime(int year, int month, int day, int hour, int minute, int second = 0,
                                      int millis = 0) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return DemoTime{std::chrono::seconds{timegm(&fields)}} + std::chrono::milliseconds{millis};
}

// Reads the RFC 3339 forms the backend writes ("...Z" or "...+hh:mm", with or without a fraction).
[[nodiscard]] inline std::optional<DemoTime> readTimestamp(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6 ||
        consumed != 19) {
        return std::nullopt;
    }
    DemoTime at = utcTime(year, month, day, hour, minute, second);
    std::string rest = text.substr(19);
    if (!rest.empty() && rest[0] == '.') {
        if (rest.size() < 4) return std::nullopt;
        at += std::chrono::milliseconds{std::atoi(rest.substr(1, 3).c_str())};
        rest = rest.substr(4);
    }
    if (rest == "Z") return at;
    int offsetHours = 0, offsetMinutes = 0;
    char sign = 0;
    if (rest.size() != 6 || std::sscanf(rest.c_str(), "%c%2d:%2d", &sign, &offsetHours, &offsetMinutes) != 3) {
        return std::nullopt;
    }
    auto offset = std::chrono::minutes{offsetHours * 60 + offsetMinutes};
    if (sign == '+') return at - offset;
    if (sign == '-') return at + offset;
    return std::nullopt;
}
