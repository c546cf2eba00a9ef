/*
 * Turns a due date into the chip's text and tone. dueLabel takes the distance from dayDiff and
 * goes through its cases in rising order, each relying on the ones before it having returned;
 * dates outside the coming week are worded by formatDay.
 */
#include "widget/organisation/due-label.h"

#include "widget/organisation/due-bucket.h"

namespace {

// Empty outside the Gregorian numbering the tables are made for.
template <std::size_t size>
std::string_view nameAt(const std::array<std::string_view, size>& names, int number) {
    if (number < 1 || number > int(size)) return {};
    return names[std::size_t(number - 1)];
}

}  // namespace

std::string_view dueToneName(DueTone tone) {
    switch (tone) {
    case DueTone::overdue:
        return "overdue";
    case DueTone::today:
        return "today";
    case DueTone::normal:
        return "normal";
    case DueTone::empty:
        return "empty";
    }
    return "empty";
}

std::string formatDay(Instant date, const Calendar& calendar) {
    // These values remain when the date is not usable, which gives "0 янв".
    int day = 0;
    int month = 1;
    if (isUsableInstant(date)) {
        auto local = localDateTime(date, calendar);
        day = local.day;
        month = local.month;
    }
    std::string text = std::to_string(day);
    text += ' ';
    text += nameAt(monthsShort, month);
    return text;
}

DueLabel dueLabel(std::optional<Instant> due, Instant now, const Calendar& calendar) {
    if (!due) return {"Срок", DueTone::empty};
    int days = dayDiff(*due, now, calendar);
    if (days < 0) return {formatDay(*due, calendar), DueTone::overdue};
    if (days == 0) return {"Сегодня", DueTone::today};
    if (days == 1) return {"Завтра", DueTone::normal};
    // Here days is 2 to 6, so the weekday is never today's own. From Friday 7 March, the 13th
    // gives "Чт", but the 14th is a Friday again and gets its date.
    if (days <= 6) return {std::string(nameAt(weekdaysShort, weekday(*due, calendar))), DueTone::normal};
    return {formatDay(*due, calendar), DueTone::normal};
}
