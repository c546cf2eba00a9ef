#pragma once
// The time of day as the user's locale writes it in its short style (hours and minutes, no date):
// "14:05" in Russian, "2:05 PM" in American English. The wall-clock time comes from the Calendar,
// so the zone has one source; the formatter only spells it.

#include <string>
#include <string_view>

#include "widget/data/calendar.h"
#include "widget/data/instant.h"

// `localeId` is an ICU locale id ("ru_RU", "en_US"); an unknown one falls back to ICU's root.
[[nodiscard]] std::string shortTimeOfDay(Instant at, const Calendar& calendar, std::string_view localeId);

// The user's locale for times: LC_ALL, else LC_TIME, else LANG, as an ICU id ("ru_RU.UTF-8" gives
// "ru_RU"; "C" and "POSIX" give "en_US_POSIX"); none set gives "en_US_POSIX" as well.
[[nodiscard]] std::string localeFromEnvironment();
// The same rule for given values (tests).
[[nodiscard]] std::string localeFromPosix(std::string_view lcAll, std::string_view lcTime, std::string_view lang);
