/*
 * Runs TasksProvider in process against fake backends and a temporary container, and checks which
 * outcome an entry takes: fresh tasks, stale tasks from the cache, signed out or unavailable. Two
 * helpers turn the callback interface into a plain return value. A test arranges the backend, the
 * session and perhaps a cache, asks for an entry, and often looks at the cache afterwards, since a
 * fresh result replaces it and a failed one must leave it alone. The last test needs no backend:
 * it checks reloadInstant against wall-clock times in several zones.
 */
#include "widget/refresh/tasks-provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "widget/time/parse-date.h"
#include "widget/records/sample-tasks.h"
#include "widget/records/task-snapshot.h"
#include "widget/backend/testing/fake-backend.h"
#include "widget/records/testing/temp-container.h"
#include "widget/records/testing/bare-task.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Blocks until the callback has delivered. The engine is declared before the tasks, so on return
// the tasks are joined first and no thread is left using a destroyed engine.
Timeline timelineNow(const TempContainer& container) {
    HttpEngine engine;
    BackgroundTasks tasks;
    auto done = std::make_shared<std::promise<Timeline>>();
    // The callback owns a share of the counter and of the promise, because its thread may still be
    // leaving set_value when get() returns here.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The provider is a temporary that goes at the end of this statement, perhaps before its task
    // has run, so these tests also need the task to work without it.
    TasksProvider{engine, container.shared()}.getTimeline(HostContext{}, tasks, [done, calls](Timeline timeline) {
        // Counted before the promise is fulfilled, so the check after get() is sure to see this
        // call. A second call would make set_value throw.
        ++*calls;
        done->set_value(std::move(timeline));
    });
    auto timeline = done->get_future().get();
    EXPECT_EQ(calls->load(), 1);
    return timeline;
}

// The counterpart of timelineNow for getSnapshot, with the same order of locals. It also serves a
// preview that answers before getSnapshot returns, since the promise keeps the value until the
// future is read.
TasksEntry snapshotNow(const TempContainer& container, bool preview) {
    HttpEngine engine;
    BackgroundTasks tasks;
    auto done = std::make_shared<std::promise<TasksEntry>>();
    TasksProvider{engine, container.shared()}.getSnapshot(
        HostContext{preview}, tasks, [done](TasksEntry entry) { done->set_value(std::move(entry)); });
    return done->get_future().get();
}

// Null when the entry is signed out or unavailable, so tests assert on the pointer before they
// read through it.
const TasksContent* tasksOf(const TasksEntry& entry) { return std::get_if<TasksContent>(&entry.content); }

// Keeps the order of the list, so comparing ids checks the sorting as well as the membership.
std::vector<std::string> ids(const std::vector<WidgetTask>& tasks) {
    std::vector<std::string> out;
    for (const auto& task : tasks) out.push_back(task.id);
    return out;
}

// A backend with one workspace, two tasks and a running timer.
void fillBackend(FakeBackend& backend) {
    backend.setWorkspaces({200, workspacesBody({"w1"})});
    // The later task is listed first, so the order "sooner", "later" in an entry proves that it
    // was sorted by due date.
    backend.setTasks(
        "w1",
        {200, tasksBody({taskItem("later", "2030-01-01T00:00:00Z"), taskItem("sooner", "2029-01-01T00:00:00Z")})});
    // The start and the backend's "now" are a fixed hour apart, whatever the test machine's clock
    // says.
    backend.setTimer({200, R"({"data":{"now":"2025-03-14T10:00:00Z","timer":{"startedAt":"2025-03-14T09:00:00Z",)"
                           R"("card":{"id":"c","title":"Т","boardId":"b","workspaceId":"w1"}}}})"});
}

TEST(TasksProvider, FreshEntryWritesTheCache) {
    TempContainer container;
    FakeBackend backend;
    fillBackend(backend);
    container.writeSession(backend.origin());
    // The clock is read on both sides of the call, so the entry's date can be checked as a range
    // without knowing the exact instant.
    Instant before = instantNow();
    auto timeline = timelineNow(container);
    Instant after = instantNow();

    ASSERT_EQ(timeline.entries.size(), 1u);
    const auto& entry = timeline.entries[0];
    auto content = tasksOf(entry);
    ASSERT_TRUE(content);
    EXPECT_EQ(ids(content->tasks), (std::vector<std::string>{"sooner", "later"}));
    EXPECT_FALSE(content->stale);
    ASSERT_TRUE(entry.timer);
    EXPECT_EQ(entry.timer->cardId, "c");
    EXPECT_GE(entry.date, before);
    EXPECT_LE(entry.date, after);
    // Derived from the entry's own date, since a fresh reading of the clock would give a slightly
    // different instant.
    EXPECT_EQ(timeline.reloadAfter, reloadInstant(entry.date, Calendar::current()));

    auto cache = TaskSnapshot::load(container.shared());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->tasks, content->tasks);
    EXPECT_GE(cache->fetchedAt, before);
    // The list is fetched before the entry is made, so its instant may not lie after the entry's
    // date.
    EXPECT_LE(cache->fetchedAt, entry.date);
}

TEST(TasksProvider, SignedOutKeepsTheCache) {
    TempContainer container;
    FakeBackend backend;
    fillBackend(backend);
    // Replaces only the workspace answer. The timer would still be served, so its absence below
    // shows that a signed-out entry carries none.
    backend.setWorkspaces({401, ""});
    container.writeSession(backend.origin());
    // A usable cache is in place on purpose: being signed out must not fall back on it, and must
    // not delete it either.
    ASSERT_TRUE((TaskSnapshot{Instant{763637400.25}, {bareTask("x")}}.save(container.shared())));
    auto before = container.read(cacheFileName);

    auto entry = timelineNow(container).entries.at(0);
    EXPECT_TRUE(std::holds_alternative<SignedOutContent>(entry.content));
    EXPECT_FALSE(entry.timer);
    EXPECT_EQ(container.read(cacheFileName), before);
}

TEST(TasksProvider, A401FromOneWorkspaceIsSignedOut) {
    TempContainer container;
    FakeBackend backend;
    fillBackend(backend);
    // The first workspace still answers with tasks. One 401 is enough to sign the whole entry out,
    // instead of showing a partial list.
    backend.setWorkspaces({200, workspacesBody({"w1", "w2"})});
    backend.setTasks("w2", {401, ""});
    container.writeSession(backend.origin());
    EXPECT_TRUE(std::holds_alternative<SignedOutContent>(timelineNow(container).entries.at(0).content));
}

TEST(TasksProvider, BackendDownServesTheStaleCacheOrNothing) {
    TempContainer container;
    // The inner block ends the backend before the origin is used, so the session names an address
    // where nothing listens.
    std::string deadOrigin;
    {
        FakeBackend gone;
        deadOrigin = gone.origin();
    }
    container.writeSession(deadOrigin);
    EXPECT_TRUE(std::holds_alternative<UnavailableContent>(timelineNow(container).entries.at(0).content));
    // A failed refresh must not create a cache, or the next failure would serve an empty list as
    // stale.
    EXPECT_FALSE(container.exists(cacheFileName));

    // 86400 seconds is one day, far enough back that the cache's instant can't be mistaken for the
    // time of this call.
    Instant yesterday = instantNow() - 86400;
    ASSERT_TRUE((TaskSnapshot{yesterday, {bareTask("x"), bareTask("y")}}.save(container.shared())));
    Instant before = instantNow();
    auto entry = timelineNow(container).entries.at(0);
    auto content = tasksOf(entry);
    ASSERT_TRUE(content);
    EXPECT_EQ(ids(content->tasks), (std::vector<std::string>{"x", "y"}));
    // `stale` holds when the cached list was fetched, while the entry's own date is the present,
    // as the last check shows.
    EXPECT_EQ(content->stale, yesterday);
    EXPECT_FALSE(entry.timer);
    EXPECT_GE(entry.date, before);
}

TEST(TasksProvider, ServerErrorServesTheStaleCache) {
    TempContainer container;
    FakeBackend backend;
    fillBackend(backend);
    // The workspaces and the timer still answer; the failing task list alone makes the entry
    // stale. This test asks through getSnapshot, so that path is shown to fall back on the cache
    // too.
    backend.setTasks("w1", {500, ""});
    container.writeSession(backend.origin());
    ASSERT_TRUE((TaskSnapshot{Instant{5}, {bareTask("x")}}.save(container.shared())));
    auto entry = snapshotNow(container, false);
    ASSERT_TRUE(tasksOf(entry));
    EXPECT_EQ(tasksOf(entry)->stale, Instant{5});
    EXPECT_FALSE(entry.timer);  // a timer was running, but the entry is not fresh
}

// Another origin gets no cookie, so whatever it answers is not the user's list.
TEST(TasksProvider, RedirectToAnotherOriginFailsAndKeepsTheCache) {
    TempContainer container;
    FakeBackend backend;
    FakeBackend elsewhere;
    fillBackend(backend);
    // The other origin gives a valid, empty answer. Following the redirect would therefore look
    // like a success with no tasks, and would replace the cached list.
    elsewhere.setWorkspaces({200, workspacesBody({})});
    elsewhere.setTasks("w1", {200, tasksBody({})});
    backend.setTasks("w1", {302, "", {}, false, elsewhere.origin() + "/api/cards/my?workspaceId=w1&limit=50"});
    container.writeSession(backend.origin());
    ASSERT_TRUE((TaskSnapshot{Instant{763637400.25}, {bareTask("x")}}.save(container.shared())));
    auto before = container.read(cacheFileName);

    auto entry = timelineNow(container).entries.at(0);
    auto content = tasksOf(entry);
    ASSERT_TRUE(content);
    EXPECT_EQ(ids(content->tasks), (std::vector<std::string>{"x"}));
    EXPECT_EQ(content->stale, Instant{763637400.25});
    EXPECT_EQ(container.read(cacheFileName), before);

    // Now the very first request is redirected, which has to fail in the same way as a redirected
    // task list.
    backend.setWorkspaces({302, "", {}, false, elsewhere.origin() + "/api/workspaces"});
    EXPECT_TRUE(tasksOf(timelineNow(container).entries.at(0))->stale);
    EXPECT_EQ(container.read(cacheFileName), before);
}

TEST(TasksProvider, TimerFailingAloneGivesAFreshEntryWithoutTimer) {
    TempContainer container;
    FakeBackend backend;
    fillBackend(backend);
    backend.setTimer({500, ""});
    container.writeSession(backend.origin());
    // The old cache differs from the backend's list, so the checks can tell a fresh entry from a
    // stale one and see that the cache was replaced although the timer failed.
    ASSERT_TRUE((TaskSnapshot{Instant{5}, {bareTask("x")}}.save(container.shared())));
    auto entry = timelineNow(container).entries.at(0);
    auto content = tasksOf(entry);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->stale);
    EXPECT_EQ(ids(content->tasks), (std::vector<std::string>{"sooner", "later"}));
    EXPECT_FALSE(entry.timer);
    EXPECT_EQ(ids(TaskSnapshot::load(container.shared())->tasks), (std::vector<std::string>{"sooner", "later"}));
}

TEST(TasksProvider, ATimerThatDripsIsGivenUpSoonAfterTheTasksArrived) {
    // The timer answer trickles a byte every half second: never stalled, never done.
    TempContainer container;
    // A server with hand-written routes, because the timer answer has to be sent piece by piece.
    TestServer server;
    server.routes().Get("/api/workspaces", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(workspacesBody({"w1"}), "application/json");
    });
    server.routes().Get("/api/cards/my", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(tasksBody({taskItem("a")}), "application/json");
    });
    server.routes().Get("/api/users/me/timer", [&server](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json",
                                              [&server](std::size_t offset, httplib::DataSink& sink) {
                                                  // The first byte goes out at once, whatever wait
                                                  // returns. After that a false from wait ends the
                                                  // answer, so the handler does not outlive the test.
                                                  if (!server.wait(offset == 0 ? 0ms : 500ms) && offset > 0)
                                                      return false;
                                                  // An open brace followed by spaces stays a valid
                                                  // beginning of JSON, so nothing in the bytes tells
                                                  // that the answer will never be complete.
                                                  return sink.write(offset == 0 ? "{" : " ", 1);
                                              });
    });
    server.start();
    container.writeSession(server.origin());
    // The steady clock keeps changes of the system time out of the measurement. It also covers
    // joining the task inside timelineNow, so a request that lingered after the answer would count
    // as well.
    auto started = std::chrono::steady_clock::now();
    auto entry = timelineNow(container).entries.at(0);
    auto took = std::chrono::steady_clock::now() - started;
    auto content = tasksOf(entry);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->stale);
    EXPECT_EQ(ids(content->tasks), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(entry.timer);
    // A short grace, far from the request's own limit of a minute.
    EXPECT_LT(took, 10s);
}

// Tasks at once, the timer 2.5 s after it was asked for: past the 2 s after the tasks, but within
// the first seconds of the refresh, so it is still in the entry.
TEST(TasksProvider, ATimerALittleSlowerThanTheTasksIsKept) {
    TempContainer container;
    FakeBackend backend;
    fillBackend(backend);
    backend.setTimer({200,
                      R"({"data":{"now":"2025-03-14T10:00:00Z","timer":{"startedAt":"2025-03-14T09:00:00Z",)"
                      R"("card":{"id":"c","title":"Т","boardId":"b","workspaceId":"w1"}}}})",
                      2500ms});
    container.writeSession(backend.origin());
    auto entry = timelineNow(container).entries.at(0);
    ASSERT_TRUE(tasksOf(entry));
    EXPECT_FALSE(tasksOf(entry)->stale);
    // The timer is kept although the tasks had been ready long before it, so the wait can't be
    // measured from their arrival alone.
    ASSERT_TRUE(entry.timer);
    EXPECT_EQ(entry.timer->cardId, "c");
}

// A timer request that never answers leaves the entry fresh without it (its time is in the bench).
TEST(TasksProvider, ATimerThatHangsIsLeftOut) {
    TempContainer container;
    FakeBackend backend;
    fillBackend(backend);
    // The last field makes the request hang, so the status and the empty body are not what decides
    // this test.
    backend.setTimer({200, "", 0ms, true});
    container.writeSession(backend.origin());
    auto entry = timelineNow(container).entries.at(0);
    ASSERT_TRUE(tasksOf(entry));
    EXPECT_EQ(ids(tasksOf(entry)->tasks), (std::vector<std::string>{"sooner", "later"}));
    EXPECT_FALSE(tasksOf(entry)->stale);
    EXPECT_FALSE(entry.timer);
    // A missing timer is no reason to call the entry not fresh, so no cause is given for it.
    EXPECT_FALSE(entry.cause);
}

// An entry that is not fresh says why, in the words of what failed; a fresh one says nothing.
TEST(TasksProvider, AnEntryThatIsNotFreshKeepsItsCause) {
    struct Case {
        const char* name;
        // Receives a backend already filled with good answers, and changes just what the case is
        // about.
        std::function<void(TempContainer&, FakeBackend&)> set;
        // Whether a cache is saved before the refresh. It decides between stale and unavailable
        // when the backend fails.
        bool cached;
        const char* kind;  // "tasks", "stale", "signedOut" or "unavailable"
        // A part of the expected cause; empty means that the entry must have none.
        std::string cause;
    };
    const Case cases[] = {
        {"fresh", [](TempContainer& c, FakeBackend& b) { c.writeSession(b.origin()); }, false, "tasks", ""},
        {"no session file", [](TempContainer&, FakeBackend&) {}, false, "signedOut", "widget-session.json: missing"},
        {"session not JSON", [](TempContainer& c, FakeBackend&) { c.write("widget-session.json", "{"); }, false,
         "signedOut", "widget-session.json: not JSON: "},
        {"refused origin", [](TempContainer& c, FakeBackend&) { c.writeSession("http://q.example"); }, false,
         "signedOut", "the origin \"http://q.example\" is refused"},
        {"401",
         [](TempContainer& c, FakeBackend& b) {
             b.setWorkspaces({401, ""});
             c.writeSession(b.origin());
         },
         true, "signedOut", "/api/workspaces: HTTP 401"},
        {"500 with a cache",
         [](TempContainer& c, FakeBackend& b) {
             b.setTasks("w1", {500, ""});
             c.writeSession(b.origin());
         },
         true, "stale", "/api/cards/my?workspaceId=w1&limit=50: HTTP 500"},
        {"too many workspaces without a cache",
         [](TempContainer& c, FakeBackend& b) {
             b.setWorkspaces({200, workspacesBody(numberedIds(201))});
             c.writeSession(b.origin());
         },
         false, "unavailable", "the backend lists 201 workspaces"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new container for each case, so that a cache written by the fresh case can't turn a
        // later unavailable entry into a stale one.
        TempContainer container;
        FakeBackend backend;
        fillBackend(backend);
        c.set(container, backend);
        if (c.cached) {
            ASSERT_TRUE((TaskSnapshot{Instant{5}, {bareTask("x")}}.save(container.shared())));
        }
        auto cache = container.read(cacheFileName);
        auto entry = timelineNow(container).entries.at(0);
        // The order matters: the signed-out and unavailable kinds are ruled out first, so tasksOf
        // is not null where `stale` is read.
        std::string kind = std::holds_alternative<SignedOutContent>(entry.content)     ? "signedOut"
                           : std::holds_alternative<UnavailableContent>(entry.content) ? "unavailable"
                           : tasksOf(entry)->stale                                     ? "stale"
                                                                                       : "tasks";
        EXPECT_EQ(kind, c.kind);
        if (c.cause.empty()) {
            EXPECT_FALSE(entry.cause);
            // A fresh refresh has just written the cache, so the comparison at the end holds only
            // for the failed cases.
            continue;
        }
        ASSERT_TRUE(entry.cause);
        EXPECT_THAT(*entry.cause, HasSubstr(c.cause));
        // The commands print the cause on standard error, so credentials have no place in it.
        EXPECT_THAT(*entry.cause, Not(HasSubstr("s3cr3t")));
        EXPECT_EQ(container.read(cacheFileName), cache);  // a failed refresh leaves the cache as it was
    }
}

TEST(TasksProvider, NoSessionIsSignedOut) {
    TempContainer container;
    EXPECT_TRUE(std::holds_alternative<SignedOutContent>(timelineNow(container).entries.at(0).content));
    // The file is there this time, but its origin is refused. That too counts as having no
    // session, and not as a backend that is down.
    container.writeSession("http://q.example");  // not an allowed origin
    EXPECT_TRUE(std::holds_alternative<SignedOutContent>(snapshotNow(container, false).content));
}

TEST(TasksProvider, PreviewWithoutSessionAnswersAtOnceWithSamples) {
    TempContainer container;
    std::thread::id calledOn;
    std::optional<TasksEntry> got;
    HttpEngine engine;
    BackgroundTasks tasks;
    // The callback writes to locals by reference without a lock. This works because it must run on
    // this thread before getSnapshot returns, which the checks below confirm.
    TasksProvider{engine, container.shared()}.getSnapshot(HostContext{true}, tasks, [&](TasksEntry entry) {
        calledOn = std::this_thread::get_id();
        got = std::move(entry);
    });
    ASSERT_TRUE(got);  // already called, before getSnapshot returned
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    ASSERT_TRUE(tasksOf(*got));
    EXPECT_EQ(tasksOf(*got)->tasks, sampleTasks());
    EXPECT_FALSE(got->timer);
}

TEST(TasksProvider, PreviewWithSessionLoadsRealData) {
    TempContainer container;
    FakeBackend backend;
    fillBackend(backend);
    container.writeSession(backend.origin());
    // The session wins over the preview flag: with one in place the user's own tasks are loaded,
    // and samples are used just when there is none.
    auto entry = snapshotNow(container, true);
    ASSERT_TRUE(tasksOf(entry));
    EXPECT_EQ(ids(tasksOf(entry)->tasks), (std::vector<std::string>{"sooner", "later"}));
    EXPECT_TRUE(entry.timer);
}

TEST(TasksProvider, PlaceholderAndSampleTasks) {
    auto entry = TasksProvider::placeholder(HostContext{});
    ASSERT_TRUE(tasksOf(entry));
    const auto& tasks = tasksOf(entry)->tasks;
    EXPECT_EQ(ids(tasks), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_FALSE(entry.timer);
    Instant t = *tasks[1].dueAt;
    // The due dates are checked relative to the second task, because they depend on when the list
    // was built. In seconds, 172800 is two days and 777600 is nine: one task is two days earlier,
    // one is due at the same instant, two are later and the last has no date.
    EXPECT_EQ(tasks[0].dueAt, t - 172800);
    EXPECT_EQ(tasks[2].dueAt, t);
    EXPECT_EQ(tasks[3].dueAt, t + 172800);
    EXPECT_EQ(tasks[4].dueAt, t + 777600);
    EXPECT_FALSE(tasks[5].dueAt);
    EXPECT_EQ(tasks[2].title, "Подготовить отчёт за неделю");
    EXPECT_EQ(tasks[5].boardColor, "label-teal");
    for (const auto& task : tasks) {
        EXPECT_EQ(task.boardId, "b");
        EXPECT_EQ(task.workspaceId, "w");
        EXPECT_EQ(task.doneColumnId, "c");
    }
    // Built once: the same list, due dates and all, on every later call.
    std::this_thread::sleep_for(5ms);
    // The pause lets the clock move on, so a list built anew from the current time would have
    // other due dates and fail here.
    EXPECT_EQ(tasksOf(TasksProvider::placeholder(HostContext{}))->tasks, tasks);
    // Equal addresses show that one list is handed out by reference and not a copy per call.
    EXPECT_EQ(&sampleTasks(), &sampleTasks());
}

TEST(TasksProvider, OverlappingCallsEachAnswerOnce) {
    TempContainer container;
    FakeBackend backend;
    fillBackend(backend);
    container.writeSession(backend.origin());
    constexpr int calls = 8;
    // Shared by all the callbacks, which may run on different threads at the same time; hence the
    // atomic count.
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto all = std::make_shared<std::promise<void>>();
    // One engine and one task owner serve all eight calls, so the refreshes overlap on the same
    // connections' owner and the same cache file.
    HttpEngine engine;
    BackgroundTasks tasks;
    for (int i = 0; i < calls; ++i)
        TasksProvider{engine, container.shared()}.getTimeline(HostContext{}, tasks, [answered, all](Timeline timeline) {
            EXPECT_EQ(timeline.entries.size(), 1u);
            // The increment and the comparison use one atomic result, so exactly one callback sees
            // eight. Reading the count separately could let two of them fulfil the promise, and
            // the second would throw.
            if (++*answered == calls) all->set_value();
        });
    all->get_future().wait();
    EXPECT_EQ(answered->load(), calls);
    // Several refreshes may save the cache at about the same time; what remains must still load.
    EXPECT_TRUE(TaskSnapshot::load(container.shared()));
}

// Instants from a local wall-clock time in a zone.
struct ReloadCase {
    const char* zone;
    const char* entry;     // local date-time with offset, RFC 3339
    const char* expected;  // the same
};

TEST(ReloadInstant, FifteenMinutesOrNextLocalMidnight) {
    // The result is fifteen minutes on, or the next local midnight when that comes first or at the
    // same moment: 23:50 gives 00:00, while 23:44:59 gives 23:59:59. The minutes are counted in
    // real time. On the night the clocks fall back, 02:50+02:00 is 00:50 UTC, and 01:05 UTC is
    // shown as 02:05+01:00.
    const ReloadCase cases[] = {
        {"Europe/Berlin", "2025-03-14T14:00:00+01:00", "2025-03-14T14:15:00+01:00"},
        {"Europe/Berlin", "2025-03-14T10:00:00+01:00", "2025-03-14T10:15:00+01:00"},
        {"Europe/Berlin", "2025-03-14T23:50:00+01:00", "2025-03-15T00:00:00+01:00"},
        {"Europe/Berlin", "2025-03-14T23:45:00+01:00", "2025-03-15T00:00:00+01:00"},  // equal: soon
        {"Europe/Berlin", "2025-03-14T23:44:59+01:00", "2025-03-14T23:59:59+01:00"},
        // The night clocks spring forward (02:00 -> 03:00 on the 30th): midnight is still the day's start.
        {"Europe/Berlin", "2025-03-29T23:50:00+01:00", "2025-03-30T00:00:00+01:00"},
        {"Europe/Berlin", "2025-03-30T23:50:00+02:00", "2025-03-31T00:00:00+02:00"},
        // The day clocks fall back has 25 hours; its end is the next local midnight, in CET.
        {"Europe/Berlin", "2025-10-26T23:50:00+01:00", "2025-10-27T00:00:00+01:00"},
        {"Europe/Berlin", "2025-10-25T23:50:00+02:00", "2025-10-26T00:00:00+02:00"},
        {"Europe/Berlin", "2025-10-26T02:50:00+02:00", "2025-10-26T02:05:00+01:00"},  // the first 02:50
        // Where a day starts at 01:00 because midnight is skipped.
        {"America/Santiago", "2024-09-07T23:50:00-04:00", "2024-09-08T01:00:00-03:00"},
        {"America/Santiago", "2024-09-07T23:40:00-04:00", "2024-09-07T23:55:00-04:00"},
        {"Asia/Tokyo", "2025-03-14T23:59:00+09:00", "2025-03-15T00:00:00+09:00"},
    };
    for (const auto& c : cases) {
        auto calendar = Calendar::named(c.zone);
        // An unknown zone ends the test with its name instead of reading an absent calendar.
        ASSERT_TRUE(calendar) << c.zone;
        // Instants are compared, not texts, so the offset in each case is what picks the right
        // moment where a wall-clock time occurs twice.
        EXPECT_EQ(reloadInstant(*parseDate(c.entry), *calendar), *parseDate(c.expected)) << c.zone << " " << c.entry;
    }
}

}  // namespace
