/*
 * Tallies the tasks in one pass, against a bucket rule built once before the loop so that a single
 * now decides for the whole list.
 */
#include "widget/organisation/task-summary.h"

#include "widget/organisation/due-bucket.h"

TaskSummary taskSummary(std::span<const WidgetTask> tasks, Instant now, const Calendar& calendar) {
    auto rule = dueBucketRule(now, calendar);
    TaskSummary summary{.total = int(tasks.size())};
    for (const auto& task : tasks) {
        switch (bucketFor(task.dueAt, rule)) {
        case DueBucket::overdue:
            ++summary.overdue;
            break;
        case DueBucket::today:
            ++summary.today;
            break;
        // Other buckets count in total alone.
        default:
            break;
        }
    }
    return summary;
}
