#pragma once
// The time of day as the user's locale writes it in its short style (hours and minutes, no date):
// "14:05" in Russian, "2:05 PM" in American English. The wall-clock time comes from the Calendar,
// so the zone has one source; the formatter only spells it.

#include <string>
#include <string_view>

#include "widget/time/calendar.h"
#include "widget/time/instant.h"

// `localeId` is an ICU locale id ("ru_RU", "en_US"); an unknown one falls back to ICU's root.
[[nodiscard]] std::string shortTimeOfDay(Instant at, const Calendar& calendar, std::string_view localeId);
