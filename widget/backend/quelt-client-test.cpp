/*
 * Runs QueltClient over a real HttpEngine against an httplib-based fake backend, and checks both
 * what goes out on the wire and what comes back to the caller. A test loads canned answers into
 * the fake, builds a client through clientFor, calls myTasks, runningTimer or complete, and then
 * compares the result with the requests the fake recorded. myTasks gets the most attention: it
 * reads the workspace list first, then asks for the cards of the listed workspaces in parallel,
 * and merges them or fails as a whole. Table tests share one engine across their cases but give
 * each case a fresh backend, so recorded requests never mix. The engine is declared before the
 * backend and the client, so it is destroyed after them.
 */
#include "widget/backend/quelt-client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <date/date.h>

#include <future>

#include "widget/time/parse-date.h"
#include "widget/backend/testing/fake-backend.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The default cookie carries a recognisable value: the request tests expect it word for word in
// the Cookie header, and the status test searches failure causes for it to prove it stays out of
// them. The parsed origin is dereferenced unchecked, so the backend's origin has to parse.
QueltClient clientFor(HttpEngine& engine, const FakeBackend& backend, std::string cookie = "sid=s3cr3t; csrf=x") {
    return QueltClient{engine, QueltSession{*parseUrl(backend.origin()), std::move(cookie)}};
}

// Success becomes an empty optional, so one EXPECT_EQ against an optional covers both outcomes in
// a table. The parameter is generic because the client's calls return different value types with
// the same error type.
std::optional<QueltError> failureOf(const auto& result) {
    if (result) return std::nullopt;
    return result.error().kind;
}

// Keeps the order of the tasks, so comparing against a list such as "a@w1", "b@w2" checks the sort
// as well as which workspace each task was credited to.
std::vector<std::string> ids(const std::vector<WidgetTask>& tasks) {
    std::vector<std::string> out;
    for (const auto& task : tasks) out.push_back(task.id + "@" + task.workspaceId);
    return out;
}

TEST(QueltClient, MyTasksSendsTheExactRequestsAndMerges) {
    HttpEngine engine;
    FakeBackend backend;
    backend.setWorkspaces({200, workspacesBody({"w1", "w 2"})});
    backend.setTasks("w1", {200, tasksBody({taskItem("a", "2025-03-15T10:00:00Z"), taskItem("b")})});
    backend.setTasks("w 2", {200, tasksBody({taskItem("c", "2025-03-14T10:00:00+03:00",
                                                      R"(,"boardColor":"#a1b2c3","doneColumn":{"id":"done"})")})});
    auto tasks = clientFor(engine, backend).myTasks();
    ASSERT_TRUE(tasks);
    // Sorted by due time across workspaces: c is due on 14 March, a on 15 March, and b has no due
    // time and so comes last, although w1 was listed first.
    EXPECT_EQ(ids(*tasks), (std::vector<std::string>{"c@w 2", "a@w1", "b@w1"}));
    // The due time keeps its offset: 10:00 at +03:00 is 07:00 UTC.
    EXPECT_EQ((*tasks)[0], (WidgetTask{"c", "Задача c", parseDate("2025-03-14T07:00:00Z"), "b1", "Доска", "#a1b2c3",
                                       "w 2", "done"}));

    auto seen = backend.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, "/api/workspaces");
    // The workspace list has to be first, since its ids are needed for the rest, but the two card
    // requests run side by side and may arrive in either order; hence a set. The space in "w 2"
    // must be escaped as %20.
    std::set<std::string> cardTargets{seen[1].target, seen[2].target};
    EXPECT_EQ(cardTargets, (std::set<std::string>{"/api/cards/my?workspaceId=w1&limit=50",
                                                  "/api/cards/my?workspaceId=w%202&limit=50"}));
    for (const auto& request : seen) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Cookie"), "sid=s3cr3t; csrf=x");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("x-client-hidden"), "1");
        EXPECT_EQ(request.header("Content-Type"), "<none>");
    }
}

// An empty workspace list is a success with no tasks, not a failure, and there is nothing further
// to ask for.
TEST(QueltClient, NoWorkspacesMakesOneRequest) {
    HttpEngine engine;
    FakeBackend backend;
    auto tasks = clientFor(engine, backend).myTasks();
    ASSERT_TRUE(tasks);
    EXPECT_TRUE(tasks->empty());
    EXPECT_EQ(backend.requests().size(), 1u);
}

TEST(QueltClient, AWorkspaceListedTwiceIsFetchedOnce) {
    HttpEngine engine;
    FakeBackend backend;
    // w1 appears twice; without removing the repeat there would be three card requests and task a
    // would show up twice.
    backend.setWorkspaces({200, workspacesBody({"w1", "w2", "w1"})});
    backend.setTasks("w1", {200, tasksBody({taskItem("a")})});
    backend.setTasks("w2", {200, tasksBody({taskItem("b")})});
    auto tasks = clientFor(engine, backend).myTasks();
    ASSERT_TRUE(tasks);
    EXPECT_EQ(ids(*tasks), (std::vector<std::string>{"a@w1", "b@w2"}));
    EXPECT_EQ(backend.requestsTo("/api/cards/my").size(), 2u);
}

TEST(QueltClient, WorkspacesAnsweringOutOfOrderStillMergeInOrder) {
    HttpEngine engine;
    FakeBackend backend;
    backend.setWorkspaces({200, workspacesBody({"first", "second"})});
    const std::string due = "2025-03-14T10:00:00Z";
    // The 300 ms delay lets the second workspace's answer overtake this one. The merge must go by
    // the listed order, not by arrival: equal due times and undated tasks both keep "first" ahead
    // of "second". The second answer also puts its undated task before the dated one, so the
    // expected order needs a real sort.
    backend.setTasks("first", {200, tasksBody({taskItem("f-dated", due), taskItem("f-undated")}), 300ms});
    backend.setTasks("second", {200, tasksBody({taskItem("s-undated"), taskItem("s-dated", due)})});
    auto tasks = clientFor(engine, backend).myTasks();
    ASSERT_TRUE(tasks);
    EXPECT_EQ(ids(*tasks),
              (std::vector<std::string>{"f-dated@first", "s-dated@second", "f-undated@first", "s-undated@second"}));
    // The second workspace really did answer first.
    auto cards = backend.requestsTo("/api/cards/my");
    EXPECT_EQ(cards.size(), 2u);
}

TEST(QueltClient, FirstFailureToArriveWinsAndCancelsTheRest) {
    HttpEngine engine;
    struct Case {
        int fastStatus;
        int heldStatus;
        QueltError expected;
    };
    // The two cases swap the statuses, so the result can only come from which failure arrives
    // first; a rule ranking signedOut above unavailable, or the reverse, would fail one of them.
    for (auto c : {Case{401, 500, QueltError::signedOut}, Case{500, 401, QueltError::unavailable}}) {
        FakeBackend backend;
        backend.setWorkspaces({200, workspacesBody({"ok", "held", "fast"})});
        backend.setTasks("ok", {200, tasksBody({taskItem("a")})});
        backend.setTasks("held", {c.heldStatus, "{}", 0ms, true});
        // The 50 ms delay gives the other two requests time to reach the backend before this
        // failure cancels what is left; the count of three below depends on that. It also lets
        // "ok" answer first, showing that an earlier success does not rescue the refresh.
        backend.setTasks("fast", {c.fastStatus, "{}", 50ms});
        // Returns while "held" still has not answered: it was cancelled, not waited for.
        auto tasks = clientFor(engine, backend).myTasks();
        EXPECT_EQ(failureOf(tasks), c.expected);
        EXPECT_EQ(backend.requestsTo("/api/cards/my").size(), 3u);
    }
}

TEST(QueltClient, StatusAndBodyMapping) {
    HttpEngine engine;
    struct Case {
        FakeAnswer answer;
        std::optional<QueltError> expected;
        const char* cause = "";  // what the failure says besides the request
    };
    // Error statuses come with a well-formed body as well as an empty one, to show that the status
    // is judged before the body. Only 401 means signed out; 403 does not. A 2xx status is not
    // enough by itself: 204 with no body fails in decoding.
    const Case cases[] = {
        {{200, workspacesBody({})}, std::nullopt},
        {{201, workspacesBody({})}, std::nullopt},
        {{401, workspacesBody({})}, QueltError::signedOut, ": HTTP 401"},
        {{401, ""}, QueltError::signedOut, ": HTTP 401"},
        {{403, workspacesBody({})}, QueltError::unavailable, ": HTTP 403"},
        {{404, ""}, QueltError::unavailable, ": HTTP 404"},
        {{500, workspacesBody({})}, QueltError::unavailable, ": HTTP 500"},
        {{302, ""}, QueltError::unavailable, ": HTTP 302"},  // a redirect without a target
        {{200, "<html>Вход</html>"}, QueltError::unavailable, ": the answer does not decode: not JSON: "},
        {{200, R"({"data":[{"id":1}]})"},
         QueltError::unavailable,
         ": the answer does not decode: data[0].id: missing, null or not a string"},
        {{200, ""}, QueltError::unavailable, ": the answer does not decode: not JSON: "},
        {{204, ""}, QueltError::unavailable, ": the answer does not decode: not JSON: "},
    };
    for (const auto& c : cases) {
        FakeBackend backend;
        backend.setWorkspaces(c.answer);
        auto tasks = clientFor(engine, backend).myTasks();
        EXPECT_EQ(failureOf(tasks), c.expected) << c.answer.status << " " << c.answer.body;
        if (tasks) continue;
        // A substring match, because the JSON parser's own words may follow "not JSON: ". A full
        // cause for a 401 reads "GET <origin>/api/workspaces: HTTP 401".
        EXPECT_THAT(tasks.error().cause, HasSubstr("GET " + backend.origin() + "/api/workspaces" + c.cause));
        EXPECT_THAT(tasks.error().cause, Not(HasSubstr("s3cr3t")));
    }
}

TEST(QueltClient, TransportFailuresKeepCurlsWords) {
    HttpEngine engine;
    std::string deadOrigin;
    {
        // The fake lives only for this block: its origin is copied out, and once it is destroyed
        // nothing listens there, so the connection fails before any HTTP is spoken.
        FakeBackend gone;
        deadOrigin = gone.origin();
    }
    auto tasks = QueltClient{engine, QueltSession{*parseUrl(deadOrigin), "sid=1"}}.myTasks();
    ASSERT_FALSE(tasks);
    EXPECT_EQ(tasks.error().kind, QueltError::unavailable);
    EXPECT_THAT(tasks.error().cause,
                HasSubstr("GET " + deadOrigin + "/api/workspaces: Couldn't connect to server (curl 7): "));
}

// Nested arrays `depth` deep as the envelope's payload.
std::string nestedBody(std::size_t depth) {
    // A depth of 2 gives {"data":[[]]}, which is valid JSON, so only its depth can make it fail.
    return "{\"data\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Whatever the backend answers, one refresh takes in a bounded amount: past a bound it fails as
// unavailable, saying which bound, and asks for nothing more.
TEST(QueltClient, OneRefreshIsBoundedWhateverTheBackendAnswers) {
    HttpEngine engine;
    struct Case {
        const char* name;
        FakeAnswer workspaces;
        FakeAnswer tasks;
        const char* cause;
        bool tasksAsked;  // whether any workspace's tasks were asked for
    };
    // About 900,000 bytes stay under the 1,048,576 allowed for one answer, but twenty of them make
    // 18,000,000, past the 16,777,216 allowed for one refresh. Only the shared budget can catch
    // this.
    const auto padded = tasksBody({taskItem("t", "", R"(,"padding":")" + std::string(900'000, 'x') + "\"")});
    // Each case is sized to hit the bound it names before another one. 400,000 levels take about
    // 800,000 bytes, still within one answer's limit, so the depth check has to stop it. Three
    // workspaces of 4,000 tasks each pass the value limit alone, but together make 12,000 tasks,
    // over the 10,000 total. Changing a bound or the size of a generated body can shift a case
    // onto another bound and change its cause.
    const Case cases[] = {
        {"deep nesting", {200, nestedBody(400'000)}, {}, "nested deeper than 64 levels", false},
        {"30,000 workspaces",
         {200, workspacesBody(numberedIds(30'000))},
         {200, tasksBody({})},
         "more than 50000 values",
         false},
        {"201 workspaces",
         {200, workspacesBody(numberedIds(201))},
         {200, tasksBody({})},
         "lists 201 workspaces",
         false},
        {"500,000 workspaces",
         {200, workspacesBody(numberedIds(500'000))},
         {200, tasksBody({})},
         "the answer is longer than 1048576 bytes",
         false},
        {"10,001 tasks in one workspace",
         {200, workspacesBody({"w"})},
         {200, smallTasksBody(10'001)},
         "more than 50000 values",
         true},
        {"3 workspaces of 4,000 tasks",
         {200, workspacesBody({"a", "b", "c"})},
         {200, smallTasksBody(4'000)},
         "the backend sends more than 10000 tasks",
         true},
        {"a task answer of 1.5 MB",
         {200, workspacesBody({"w"})},
         {200, smallTasksBody(27'000)},
         "the answer is longer than 1048576 bytes",
         true},
        {"20 answers of 0.9 MB",
         {200, workspacesBody(numberedIds(20))},
         {200, padded},
         "the answers of one refresh are longer than 16777216 bytes together",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        backend.setWorkspaces(c.workspaces);
        backend.setAnyTasks(c.tasks);
        auto tasks = clientFor(engine, backend).myTasks();
        ASSERT_FALSE(tasks);
        EXPECT_EQ(tasks.error().kind, QueltError::unavailable);
        EXPECT_THAT(tasks.error().cause, HasSubstr(c.cause));
        // When the workspace list itself breaks a bound, no card request may follow it.
        EXPECT_EQ(backend.requestsTo("/api/cards/my").empty(), !c.tasksAsked);
    }
}

// At the bounds themselves a refresh still succeeds.
TEST(QueltClient, TheBoundsThemselvesAreTakenIn) {
    HttpEngine engine;
    FakeBackend backend;
    backend.setWorkspaces({200, workspacesBody(numberedIds(int(maxWorkspaces)))});
    // The same body answers for every workspace, so task ids repeat between workspaces and must
    // still be counted separately. The expected size holds only while maxWorkspaces times
    // tasksPerWorkspace equals maxTasks; change these constants together.
    backend.setAnyTasks({200, smallTasksBody(tasksPerWorkspace)});
    auto tasks = clientFor(engine, backend).myTasks();
    ASSERT_TRUE(tasks) << tasks.error().cause;
    EXPECT_EQ(tasks->size(), maxTasks);
}

TEST(QueltClient, OneMalformedTaskFailsItsWorkspace) {
    HttpEngine engine;
    FakeBackend backend;
    backend.setWorkspaces({200, workspacesBody({"w1", "w2"})});
    backend.setTasks("w1", {200, tasksBody({taskItem("a")})});
    // The second task does not decode. The whole refresh fails, including the sound tasks a and b,
    // rather than returning a list with a task silently left out.
    backend.setTasks("w2", {200, tasksBody({taskItem("b"), R"({"id":"c","title":"T","boardId":"b"})"})});
    EXPECT_EQ(failureOf(clientFor(engine, backend).myTasks()), QueltError::unavailable);
}

TEST(QueltClient, RedirectToAnHtmlPageIsUnavailable) {
    HttpEngine engine;
    FakeBackend backend;
    backend.server().routes().Get("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html>sign in</html>", "text/html");
    });
    backend.setWorkspaces({302, ""});
    // The canned answer here sets just a status and a body, so the Location header is added after
    // routing. The path check keeps it off the /login answer.
    backend.server().routes().set_post_routing_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/api/workspaces") response.set_header("Location", "/login");
        });
    EXPECT_EQ(failureOf(clientFor(engine, backend).myTasks()), QueltError::unavailable);
    // Two requests show that the redirect was followed: the failure comes from the HTML page,
    // which arrives with status 200 but is not JSON, and not from the 302.
    EXPECT_EQ(backend.server().requestCount(), 2);
}

TEST(QueltClient, StopCancelsMyTasks) {
    HttpEngine engine;
    FakeBackend backend;
    backend.setWorkspaces({200, workspacesBody({"w1", "w2"})});
    backend.setTasks("w1", {200, tasksBody({}), 0ms, true});
    backend.setTasks("w2", {200, tasksBody({}), 0ms, true});
    std::stop_source stop;
    auto client = clientFor(engine, backend);
    // myTasks blocks until it has a result, so it runs on another thread while this one waits for
    // both held card requests to arrive. Stopping only after that tests the cancelling of requests
    // under way, not a stop seen before they start. The client and the stop source are captured by
    // reference and are declared before the future, whose destructor waits for the call.
    auto pending = std::async(std::launch::async, [&] { return client.myTasks(stop.get_token()); });
    while (backend.requestsTo("/api/cards/my").size() < 2) std::this_thread::sleep_for(5ms);
    stop.request_stop();
    // A stop has no error kind of its own here; it is reported as unavailable.
    EXPECT_EQ(failureOf(pending.get()), QueltError::unavailable);
}

TEST(QueltClient, RunningTimerOverTheWire) {
    HttpEngine engine;
    FakeBackend backend;
    // The server's clock runs two minutes ahead of ours; the timer started 62 minutes ago by it.
    auto serverNow = instantNow() + 120;
    auto text = [](Instant at) {
        // Cut to whole seconds, because %T would otherwise print a fraction of a second.
        auto seconds = std::chrono::floor<std::chrono::seconds>(sysTimeFromInstant(at));
        return date::format("%FT%TZ", seconds);
    };
    // Started 62 minutes ago with a pause from 30 to 20 minutes ago, so 62 - 10 = 52 minutes were
    // worked. countedSince must be moved onto our clock by means of the answer's "now": left on
    // the server's clock, it would be two minutes late and give 50 minutes, well outside the 5
    // second tolerance.
    backend.setTimer({200, R"({"data":{"now":")" + text(serverNow) + R"(","timer":{"startedAt":")" +
                               text(serverNow - 62 * 60) +
                               R"(","card":{"id":"c","title":"Т","boardId":"b","workspaceId":"w"}},)"
                               R"("autopause":{"spans":[{"startedAt":")" +
                               text(serverNow - 30 * 60) + R"(","endedAt":")" + text(serverNow - 20 * 60) +
                               R"(","status":"PENDING"}]}}})"});
    auto timer = clientFor(engine, backend).runningTimer();
    ASSERT_TRUE(timer);
    ASSERT_TRUE(*timer);
    double worked = instantNow() - (*timer)->countedSince;
    EXPECT_NEAR(worked, 52 * 60, 5);  // whole-second timestamps and the request's own time
    // The only pause span already has an end, so the user does not count as away now.
    EXPECT_FALSE((*timer)->awaySince);
    EXPECT_EQ(backend.requests()[0].target, "/api/users/me/timer");
}

TEST(QueltClient, TimerWithoutCardOrNowIsNoTimerNotAFailure) {
    HttpEngine engine;
    FakeBackend backend;
    // The outer result tells whether the call worked and the inner optional whether there is a
    // timer to show. A timer without a card, or with a "now" that is not a time, is a success with
    // an empty inner value; a 401 is still a failure.
    backend.setTimer({200, R"({"data":{"now":"2025-03-14T10:00:00Z","timer":{"startedAt":"2025-03-14T09:00:00Z"}}})"});
    auto client = clientFor(engine, backend);
    auto noCard = client.runningTimer();
    ASSERT_TRUE(noCard);
    EXPECT_FALSE(*noCard);
    backend.setTimer({200, R"({"data":{"now":"later","timer":{"startedAt":"2025-03-14T09:00:00Z",)"
                           R"("card":{"id":"c","title":"T","boardId":"b","workspaceId":"w"}}}})"});
    auto badNow = client.runningTimer();
    ASSERT_TRUE(badNow);
    EXPECT_FALSE(*badNow);
    backend.setTimer({401, ""});
    EXPECT_EQ(failureOf(client.runningTimer()), QueltError::signedOut);
}

TEST(QueltClient, CompleteSendsThePatch) {
    HttpEngine engine;
    FakeBackend backend;
    auto client = clientFor(engine, backend);
    ASSERT_TRUE(client.complete("a b/c", "col \"done\""));
    auto seen = backend.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "PATCH");
    // Both the space and the slash in the id are escaped, so the id stays one path segment. In the
    // body, the quotes in the column id are escaped as JSON.
    EXPECT_EQ(seen[0].target, "/api/cards/a%20b%2Fc");
    EXPECT_EQ(seen[0].body, R"({"columnId":"col \"done\""})");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
    EXPECT_EQ(seen[0].header("x-client-hidden"), "1");
    EXPECT_EQ(seen[0].header("Cookie"), "sid=s3cr3t; csrf=x");
}

TEST(QueltClient, CompleteAnswers) {
    HttpEngine engine;
    struct Case {
        FakeAnswer answer;
        std::optional<QueltError> expected;
    };
    // Success takes a 200 whose envelope has a "data" member, and null will do for its value. An
    // envelope without it, an empty 204 and a 409 with a well-formed body all fail.
    const Case cases[] = {
        {{200, R"({"data":null})"}, std::nullopt}, {{200, R"({"data":{"id":"t"}})"}, std::nullopt},
        {{204, ""}, QueltError::unavailable},      {{200, "{}"}, QueltError::unavailable},
        {{401, ""}, QueltError::signedOut},        {{409, R"({"data":null})"}, QueltError::unavailable},
    };
    for (const auto& c : cases) {
        FakeBackend backend;
        backend.setComplete(c.answer);
        EXPECT_EQ(failureOf(clientFor(engine, backend).complete("t", "c")), c.expected)
            << c.answer.status << c.answer.body;
    }
}

// The id is one path segment on the wire: a server that resolves dot segments or splits at "/"
// still reaches the card named by the whole id, never another endpoint.
TEST(QueltClient, TaskIdsStayInTheirPathSegment) {
    HttpEngine engine;
    // Dots are escaped only when they are the whole id, since "." and ".." would then be dot
    // segments. In "../x" the escaped slash already makes "..%2Fx" an ordinary segment, so its
    // dots stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"..", "/api/cards/%2E%2E"},   {".", "/api/cards/%2E"},
        {"a/b", "/api/cards/a%2Fb"},   {"../../users/me", "/api/cards/..%2F..%2Fusers%2Fme"},
        {"../x", "/api/cards/..%2Fx"},
    };
    for (const auto& [id, target] : cases) {
        FakeBackend backend;
        ASSERT_TRUE(clientFor(engine, backend).complete(id, "c")) << id;
        EXPECT_EQ(backend.requests().at(0).target, target) << id;
    }
}

TEST(QueltClient, ReusesTheConnectionAcrossCalls) {
    HttpEngine engine;
    FakeBackend backend;
    // One workspace keeps the requests strictly one after another. Several would be fetched in
    // parallel and could open more connections, which would break the count of one below.
    backend.setWorkspaces({200, workspacesBody({"w1"})});
    backend.setTasks("w1", {200, tasksBody({taskItem("a")})});
    auto client = clientFor(engine, backend);
    ASSERT_TRUE(client.myTasks());
    ASSERT_TRUE(client.myTasks());
    ASSERT_TRUE(client.runningTimer());
    // Two refreshes of two requests each, plus one for the timer.
    EXPECT_EQ(backend.requests().size(), 5u);
    EXPECT_EQ(backend.server().connectionCount(), 1u);
}

}  // namespace
