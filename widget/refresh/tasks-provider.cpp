#include "widget/refresh/tasks-provider.h"

#include <algorithm>
#include <stop_token>

#include "widget/backend/quelt-client.h"
#include "widget/records/quelt-session.h"
#include "widget/records/sample-tasks.h"
#include "widget/records/task-snapshot.h"

namespace {

// Once the tasks are in, the timer is waited for until the later of these two: a timer that answers
// a little after the tasks is still in the entry, and one that drips or hangs holds the entry for a
// few seconds, not for the whole request limit.
constexpr auto timerGraceAfterTasks = std::chrono::seconds(2);
constexpr auto timerGraceAfterStart = std::chrono::seconds(4);

TasksEntry entryNow(WidgetContent content, std::optional<WidgetTimer> timer = std::nullopt,
                    std::optional<std::string> cause = std::nullopt) {
    return TasksEntry{instantNow(), std::move(content), std::move(timer), std::move(cause)};
}

// Session, then tasks and timer at the same time; the cache on success, the cache as a stale
// fallback on failure. Never fails: an entry that is not fresh says why in its cause. A stop request
// cancels both requests, and the entry then falls back as for any failure. The timer's request
// runs beside the tasks' and is waited for once they are in, in the same way: no thread of its own.
TasksEntry load(HttpEngine& engine, const ContainerFolder& container, std::stop_token stop = {}) {
    auto started = std::chrono::steady_clock::now();
    auto session = loadSession(container);
    if (!session) return entryNow(SignedOutContent{}, std::nullopt, "no session: " + session.error());
    QueltClient client{engine, std::move(*session)};

    // Cancelled, and waited for, when it goes: a timer that has not answered by then is no timer.
    TransferGroup timerRequest{engine, stop};
    client.startRunningTimer(timerRequest);

    auto tasks = client.myTasks(stop);
    if (tasks) {
        auto graceEnds =
            std::max(std::chrono::steady_clock::now() + timerGraceAfterTasks, started + timerGraceAfterStart);
        TaskSnapshot snapshot{instantNow(), std::move(*tasks)};  // moved in and out: no copy of the list
        std::optional<std::string> cacheFailure;
        if (auto saved = snapshot.save(container); !saved) cacheFailure = "the cache was not written: " + saved.error();
        std::optional<WidgetTimer> timer;
        if (auto answer = timerRequest.next(graceEnds)) {
            auto running = client.runningTimerFrom(std::move(answer->second));
            if (running) timer = std::move(*running);  // a failing timer only means no timer
        }
        return entryNow(TasksContent{std::move(snapshot.tasks), std::nullopt}, std::move(timer),
                        std::move(cacheFailure));
    }
    auto& failed = tasks.error();
    if (failed.kind == QueltError::signedOut)
        return entryNow(SignedOutContent{}, std::nullopt, std::move(failed.cause));
    if (auto cached = TaskSnapshot::load(container))
        return entryNow(TasksContent{std::move(cached->tasks), cached->fetchedAt}, std::nullopt,
                        std::move(failed.cause));
    return entryNow(UnavailableContent{}, std::nullopt, std::move(failed.cause));
}

}  // namespace

TasksEntry TasksProvider::placeholder(const HostContext&) {
    const auto& samples = sampleTasks();  // built first, so the entry is never dated before them
    return TasksEntry{instantNow(), TasksContent{samples, std::nullopt}, std::nullopt};
}

void TasksProvider::getSnapshot(const HostContext& context, BackgroundTasks& tasks,
                                std::function<void(TasksEntry)> completion) const {
    if (context.isPreview && !loadSession(container)) {
        completion(placeholder(context));
        return;
    }
    tasks.start([&engine = engine, container = container, completion = std::move(completion)](std::stop_token stop) {
        completion(load(engine, container, stop));
    });
}

void TasksProvider::getTimeline(const HostContext&, BackgroundTasks& tasks,
                                std::function<void(Timeline)> completion) const {
    tasks.start([&engine = engine, container = container, completion = std::move(completion)](std::stop_token stop) {
        Timeline timeline;
        timeline.entries.push_back(load(engine, container, stop));  // moved, not copied from an initializer list
        timeline.reloadAfter = reloadInstant(timeline.entries.front().date, Calendar::current());
        completion(std::move(timeline));
    });
}

Instant reloadInstant(Instant entryDate, const Calendar& calendar) {
    Instant soon = entryDate + timelineRefreshSeconds;
    Instant midnight = startOfDay(addDays(entryDate, 1, calendar), calendar);
    return midnight < soon ? midnight : soon;
}
