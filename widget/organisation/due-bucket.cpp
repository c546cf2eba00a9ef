/*
 * Sorts due dates into buckets by their distance in local calendar days, not in elapsed hours. A
 * rule is built first from the current instant; a due date is then turned into a day number and
 * compared with the rule's. groupTasks builds the rule once for the whole list, while the
 * bucketFor that takes an instant builds one per call.
 */
#include "widget/organisation/due-bucket.h"

namespace {

// Days since 1970-01-01 of the local calendar day that holds `at`.
[[nodiscard]] std::optional<long long> dayNumberInRange(Instant at, const Calendar& calendar) {
    if (!isUsableInstant(at)) return std::nullopt;
    return localDayNumber(at, calendar);
}

// 1 = Sunday ... 7 = Saturday; day 0 was a Thursday.
int weekdayOfDayNumber(long long day) { return int(((day + 4) % 7 + 7) % 7) + 1; }

}  // namespace

std::string_view dueBucketName(DueBucket bucket) {
    switch (bucket) {
    case DueBucket::overdue:
        return "overdue";
    case DueBucket::today:
        return "today";
    case DueBucket::week:
        return "week";
    case DueBucket::later:
        return "later";
    case DueBucket::none:
        return "none";
    }
    return "none";
}

int dayDiff(Instant date, Instant now, const Calendar& calendar) {
    auto from = dayNumberInRange(now, calendar);
    auto to = dayNumberInRange(date, calendar);
    return from && to ? int(*to - *from) : 0;
}

DueBucketRule dueBucketRule(Instant now, const Calendar& calendar) {
    DueBucketRule rule{.calendar = calendar, .today = dayNumberInRange(now, calendar)};
    // Sunday is 1 and gives 7 % 7 = 0, Monday is 2 and gives 6, Saturday is 7 and gives 1.
    if (rule.today) rule.daysLeftInWeek = (8 - weekdayOfDayNumber(*rule.today)) % 7;
    return rule;
}

DueBucket bucketFor(std::optional<Instant> due, const DueBucketRule& rule) {
    if (!due) return DueBucket::none;
    auto day = dayNumberInRange(*due, rule.calendar);
    // If either day is absent the distance is 0, so such a task falls into today, not none.
    long long days = day && rule.today ? *day - *rule.today : 0;
    if (days < 0) return DueBucket::overdue;
    if (days == 0) return DueBucket::today;
    // On a Friday two days are left: Sunday is still week, Monday is later. On a Sunday none are
    // left, so tomorrow is already later.
    return days <= rule.daysLeftInWeek ? DueBucket::week : DueBucket::later;
}

DueBucket bucketFor(std::optional<Instant> due, Instant now, const Calendar& calendar) {
    return bucketFor(due, dueBucketRule(now, calendar));
}

std::vector<TaskGroup> groupTasks(std::span<const WidgetTask> tasks, Instant now, const Calendar& calendar) {
    auto rule = dueBucketRule(now, calendar);
    std::array<std::vector<WidgetTask>, allDueBuckets.size()> lists;
    // The enum values serve as indexes, so they must stay 0 to size - 1 of allDueBuckets;
    // appending keeps input order inside a bucket.
    for (const auto& task : tasks) lists[std::size_t(bucketFor(task.dueAt, rule))].push_back(task);

    std::vector<TaskGroup> groups;
    for (auto bucket : allDueBuckets) {
        auto& list = lists[std::size_t(bucket)];
        if (!list.empty()) groups.push_back(TaskGroup{bucket, std::move(list)});
    }
    return groups;
}
