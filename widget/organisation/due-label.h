#pragma once
// The due chip's short Russian label and tone, and the day text it uses. Fixed texts: no locale
// or date formatter is consulted.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "widget/time/calendar.h"
#include "widget/time/instant.h"

enum class DueTone {
    overdue,  // the due day is past
    today,    // due today
    normal,   // a future due date
    empty,    // no due date
};

// "overdue", "today", "normal", "empty".
[[nodiscard]] std::string_view dueToneName(DueTone tone);

// Indexed by weekday number - 1 (weekday 1 = Sunday).
inline constexpr std::array<std::string_view, 7> weekdaysShort{"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};

// Indexed by month number - 1; genitive where it differs, as it follows a day number.
inline constexpr std::array<std::string_view, 12> monthsShort{"янв", "фев", "мар", "апр", "мая", "июн",
                                                              "июл", "авг", "сен", "окт", "ноя", "дек"};

// Day number and short month: "5 мар". An instant the calendar cannot place gives "0 янв".
[[nodiscard]] std::string formatDay(Instant date, const Calendar& calendar);

struct DueLabel {
    std::string text;
    DueTone tone = DueTone::empty;

    friend bool operator==(const DueLabel&, const DueLabel&) = default;
};

[[nodiscard]] DueLabel dueLabel(std::optional<Instant> due, Instant now, const Calendar& calendar);
