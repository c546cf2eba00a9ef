/*
 * Turns readable local times into instants and builds task records on them, so that tests can
 * state dates as a person in that zone would.
 */
#include "widget/organisation/testing/test-clock.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "widget/records/testing/bare-task.h"

Calendar zoneCalendar(const char* name) {
    auto calendar = Calendar::named(name);
    // An unknown name fails the test without stopping it; UTC stands in so that a calendar can
    // still be returned.
    EXPECT_TRUE(calendar) << "no zone " << name;
    return calendar.value_or(Calendar::utc());
}

Instant localTime(const Calendar& calendar, int year, int month, int day, int hour, int minute, int second) {
    auto days = date::local_days{date::year{year} / month / day};
    // The hours are added before the zone is applied, so 15:00 stays 15:00 on a day when the
    // clocks change.
    auto local = date::local_time<std::chrono::microseconds>{days} + std::chrono::hours{hour} +
                 std::chrono::minutes{minute} + std::chrono::seconds{second};
    // A time that occurs twice gives the first of its two instants.
    return instantFromSysTime(calendar.zone->to_sys(local, date::choose::earliest));
}

WidgetTask taskDue(std::string id, std::optional<Instant> dueAt) {
    // Built first, because id is moved from on the next line.
    std::string title = "Задача " + id;
    WidgetTask task = bareTask(std::move(id), std::move(title));
    task.dueAt = dueAt;
    return task;
}

std::vector<WidgetTask> sampleTasksAt(Instant t) {
    struct Row {
        const char* id;
        std::optional<Instant> dueAt;
        const char* color;
    };
    const Row rows[] = {
        {"1", t - 172800, "label-blue"},   {"2", t, "label-green"},           {"3", t, "label-amber"},
        {"4", t + 172800, "label-violet"}, {"5", t + 777600, "label-violet"}, {"6", std::nullopt, "label-teal"},
    };
    std::vector<WidgetTask> tasks;
    for (const auto& row : rows) {
        auto task = taskDue(row.id, row.dueAt);
        task.boardColor = row.color;
        task.doneColumnId = "c";
        tasks.push_back(std::move(task));
    }
    return tasks;
}
