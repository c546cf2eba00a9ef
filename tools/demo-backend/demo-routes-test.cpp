/*
 * Drives the demo backend's request handling by calling handleRequest directly, with no server or
 * socket. Each test starts from a fresh sample state at a fixed moment, sends requests through the
 * fixture's helpers and checks the status and the JSON. The requests of one test share `state`, so
 * a completed card or a changed fault table affects the requests after it. Some tests also set or
 * replace `state` directly, to force failures or to run without a control token.
 */
#include "tools/demo-backend/demo-routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/demo-backend/testing/time-fixtures.h"
#include "tools/demo-backend/demo-wire.h"

namespace {

using testing::HasSubstr;
using testing::Not;

using Headers = std::vector<std::pair<std::string, std::string>>;

// Only the cookie is needed for access; a bare Cookie header is accepted too. There is no control
// token here, so these headers also serve as a refused case for the control routes.
const Headers sessionHeaders{{"Cookie", "sid=abc"}, {"Accept", "application/json"}, {"x-client-hidden", "1"}};
// Completing a card needs the content type as well, else the answer is 415.
const Headers patchHeaders{{"Cookie", "sid=abc"}, {"Content-Type", "application/json"}};
// Carries no cookie on purpose: the control routes must open with their token alone.
const Headers controlHeaders{{"x-control-token", "ctl"}};

// The members are built in the order they are declared, and that order matters: the zone is in
// place before the sample is made, and `state` is made from `now`. GoogleTest creates a new object
// for each test, so completed cards and faults don't carry over to the next one.
class DemoRoutes : public testing::Test {
protected:
    ScopedZone zone{"Europe/Moscow"};
    // The timer test expects this moment as "2025-03-12T11:00:00Z", so the trailing 500 must not
    // show in the text.
    DemoTime now = utcTime(2025, 3, 12, 11, 0, 0, 500);
    DemoState state = makeDemoState(sampleStore(now, TimerMode::runningWithOpenPause), {}, "sid=abc", "ctl");

    // Passes the same `now` with every request, so time stands still within a test.
    DemoResponse send(const std::string& method, const std::string& target, const Headers& headers = sessionHeaders,
                      const std::string& body = {}) {
        return handleRequest(state, DemoRequest{method, target, headers, body}, now);
    }
    DemoResponse get(const std::string& target) { return send("GET", target); }
    DemoResponse patch(const std::string& target, const std::string& body, const Headers& headers = patchHeaders) {
        return send("PATCH", target, headers, body);
    }
    // The limit of 50 is well above the six cards of a sample workspace, so the size of the result
    // is the number of open cards. The id goes into the query as it is, so it must not need
    // percent-encoding.
    std::vector<std::string> taskIds(const std::string& workspaceId) {
        DemoResponse response = get("/api/cards/my?workspaceId=" + workspaceId + "&limit=50");
        // An ASSERT can't be used here, as it needs a function that returns void. A wrong status
        // is recorded and the helper goes on.
        EXPECT_EQ(response.status, 200);
        WireJson body = WireJson::parse(response.body);
        std::vector<std::string> ids;
        for (const auto& item : body["data"]["items"]) ids.push_back(item["id"]);
        return ids;
    }
};

WireJson parsed(const DemoResponse& response) { return WireJson::parse(response.body); }

bool stringOrNull(const WireJson& value) { return value.is_string() || value.is_null(); }

TEST_F(DemoRoutes, WorkspaceList) {
    DemoResponse response = get("/api/workspaces");
    ASSERT_EQ(response.status, 200);
    WireJson data = parsed(response)["data"];
    // These two must be ASSERTs, since the lines below index into the array.
    ASSERT_TRUE(data.is_array());
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0]["id"], "ws-product");
    for (const auto& workspace : data) EXPECT_TRUE(workspace["id"].is_string());
}

TEST_F(DemoRoutes, TaskListItemsHaveTheWireShape) {
    for (const char* workspaceId : {"ws-product", "ws-marketing", "ws-personal"}) {
        DemoResponse response = get(std::string("/api/cards/my?workspaceId=") + workspaceId + "&limit=50");
        ASSERT_EQ(response.status, 200);
        WireJson items = parsed(response)["data"]["items"];
        // Stops the test on a wrong count; with an empty list the loop below would check nothing
        // and pass.
        ASSERT_EQ(items.size(), 6u) << workspaceId;
        for (const auto& item : items) {
            for (const char* member : {"id", "title", "boardId", "boardName"}) {
                EXPECT_TRUE(item[member].is_string()) << member;
            }
            // A card without a due date or board colour sends null for it, while a card without a
            // done column leaves that member out. This is why only "doneColumn" is tested with
            // contains().
            EXPECT_TRUE(stringOrNull(item["dueAt"]));
            if (item["dueAt"].is_string()) {
                EXPECT_TRUE(readTimestamp(item["dueAt"])) << item["dueAt"];
            }
            EXPECT_TRUE(stringOrNull(item["boardColor"]));
            if (item.contains("doneColumn")) {
                EXPECT_TRUE(item["doneColumn"]["id"].is_string());
            }
        }
    }
}

TEST_F(DemoRoutes, TaskListHonoursTheLimitAndChecksItsQuery) {
    EXPECT_EQ(parsed(get("/api/cards/my?workspaceId=ws-product&limit=2"))["data"]["items"].size(), 2u);
    // Without a limit the default applies, and it must be large enough for all six cards.
    EXPECT_EQ(parsed(get("/api/cards/my?workspaceId=ws-product"))["data"]["items"].size(), 6u);
    struct Case {
        const char* target;
        int status;
    };
    // A missing and an empty workspaceId are both bad requests, while a well-formed id that
    // matches no workspace is 404. The limits 0 and 1001 are numbers, but out of range.
    for (Case c : {Case{"/api/cards/my?limit=50", 400}, Case{"/api/cards/my?workspaceId=&limit=50", 400},
                   Case{"/api/cards/my?workspaceId=ws-product&limit=0", 400},
                   Case{"/api/cards/my?workspaceId=ws-product&limit=abc", 400},
                   Case{"/api/cards/my?workspaceId=ws-product&limit=-1", 400},
                   Case{"/api/cards/my?workspaceId=ws-product&limit=1001", 400},
                   Case{"/api/cards/my?workspaceId=ws-nope&limit=50", 404}}) {
        DemoResponse response = get(c.target);
        EXPECT_EQ(response.status, c.status) << c.target;
        EXPECT_TRUE(parsed(response)["error"].is_string()) << c.target;
    }
}

TEST_F(DemoRoutes, RunningTimerWithPausesAndServerTime) {
    DemoResponse response = get("/api/users/me/timer");
    ASSERT_EQ(response.status, 200);
    WireJson data = parsed(response)["data"];
    EXPECT_EQ(data["now"], "2025-03-12T11:00:00Z");
    WireJson timer = data["timer"];
    EXPECT_TRUE(readTimestamp(timer["startedAt"]));
    EXPECT_EQ(timer["card"]["id"], "c-1002");
    EXPECT_EQ(timer["card"]["boardId"], "b-roadmap");
    EXPECT_EQ(timer["card"]["workspaceId"], "ws-product");
    EXPECT_TRUE(timer["card"]["title"].is_string());
    // The pauses sit beside "timer" in the answer, not inside it. The last of the three has no
    // end, which is the open pause that runningWithOpenPause asks for.
    WireJson spans = data["autopause"]["spans"];
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[1]["status"], "ACCEPTED");
    EXPECT_TRUE(spans[2]["endedAt"].is_null());
    for (const auto& span : spans) EXPECT_TRUE(readTimestamp(span["startedAt"]));
}

TEST_F(DemoRoutes, NoTimerIsNull) {
    state = makeDemoState(sampleStore(now, TimerMode::none), {}, "sid=abc", std::nullopt);
    WireJson data = parsed(get("/api/users/me/timer"))["data"];
    // "timer" stays in the answer as null, while "autopause" is left out altogether. The server
    // time is sent either way.
    EXPECT_TRUE(data["timer"].is_null());
    EXPECT_TRUE(data["now"].is_string());
    EXPECT_FALSE(data.contains("autopause"));
}

TEST_F(DemoRoutes, EveryRouteWantsExactlyTheSessionCookie) {
    // The header must match as a whole: a trailing space, a shorter value or a second cookie
    // beside the right one is refused. So is the right header sent twice.
    std::vector<Headers> refused = {
        {},
        {{"Cookie", "sid=abd"}},
        {{"Cookie", "sid=abc "}},
        {{"Cookie", "sid=ab"}},
        {{"Cookie", "other=1; sid=abc"}},
        {{"Cookie", "sid=abc"}, {"Cookie", "sid=abc"}},
        {{"Authorization", "sid=abc"}},
    };
    // The last target does not exist, yet it must also answer 401: the cookie is checked before
    // the path, so that a caller without it can't tell which paths exist.
    for (const char* target : {"/api/workspaces", "/api/cards/my?workspaceId=ws-product&limit=50",
                               "/api/users/me/timer", "/api/nothing-here"}) {
        for (const Headers& headers : refused) {
            DemoResponse response = send("GET", target, headers);
            EXPECT_EQ(response.status, 401) << target;
            EXPECT_TRUE(parsed(response)["error"].is_string());
            // The error must not give away the cookie that was expected.
            EXPECT_THAT(response.body, Not(HasSubstr("sid=abc")));
        }
        // Compared with 401 and not with 200, because the unknown path is still not found with a
        // good cookie.
        EXPECT_NE(send("GET", target, {{"cookie", "sid=abc"}}).status, 401) << target;  // names ignore case
    }
    DemoResponse patched =
        send("PATCH", "/api/cards/c-1001", {{"Content-Type", "application/json"}}, R"({"columnId":"b-mobile-done"})");
    EXPECT_EQ(patched.status, 401);
    // The refused PATCH named a valid card and column, so a full list shows that the cookie was
    // checked before anything was changed.
    EXPECT_EQ(taskIds("ws-product").size(), 6u);
}

TEST_F(DemoRoutes, CompletingACardTakesItOffTheList) {
    DemoResponse response = patch("/api/cards/c-1001", R"({"columnId":"b-mobile-done"})");
    ASSERT_EQ(response.status, 200);
    WireJson data = parsed(response)["data"];
    EXPECT_EQ(data["id"], "c-1001");
    EXPECT_EQ(data["columnId"], "b-mobile-done");
    std::vector<std::string> ids = taskIds("ws-product");
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "c-1001"), ids.end());
    EXPECT_EQ(ids.size(), 5u);
    // Completing a card that is already done succeeds again, so a client may repeat a request
    // whose answer it lost.
    EXPECT_EQ(patch("/api/cards/c-1001", R"({"columnId":"b-mobile-done"})").status, 200);  // again
}

TEST_F(DemoRoutes, PercentEncodedIdsReachTheirCards) {
    struct Case {
        const char* target;
        const char* cardId;
        const char* workspaceId;
        const char* columnId;
    };
    // "%20" becomes a space, and the seven encoded byte pairs become the Cyrillic word in UTF-8.
    // Both ids also hold a plain "/", so everything after "/api/cards/" has to be taken as one id,
    // not as path segments.
    for (Case c : {Case{"/api/cards/import%202023/17", "import 2023/17", "ws-marketing", "b-content-done"},
                   Case{"/api/cards/legacy:%D0%B7%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B8/5", "legacy:заметки/5",
                        "ws-personal", "b-study-done"}}) {
        // The inner pair makes this an object with one member, {"columnId": ...}, not an array.
        WireJson body{{"columnId", c.columnId}};
        DemoResponse response = patch(c.target, dumpJson(body));
        ASSERT_EQ(response.status, 200) << c.target << " " << response.body;
        EXPECT_EQ(parsed(response)["data"]["id"], c.cardId);
        std::vector<std::string> ids = taskIds(c.workspaceId);
        EXPECT_EQ(std::find(ids.begin(), ids.end(), c.cardId), ids.end()) << c.cardId;
    }
    // An encoded "/" names the same card as a plain one.
    state = makeDemoState(sampleStore(now, TimerMode::none), {}, "sid=abc", std::nullopt);
    EXPECT_EQ(patch("/api/cards/import%202023%2F17", R"({"columnId":"b-content-done"})").status, 200);
}

TEST_F(DemoRoutes, RefusedCompletions) {
    struct Case {
        const char* target;
        const char* body;
        int status;
    };
    for (Case c :
         {Case{"/api/cards/c-404", R"({"columnId":"b-mobile-done"})", 404},
          Case{"/api/cards/c-1001", R"({"columnId":"b-bugs-done"})", 400},
          Case{"/api/cards/c-1001", R"({"columnId":"b-mobile-todo"})", 400},
          Case{"/api/cards/c-2004", R"({"columnId":"b-events-todo"})", 400},  // no done column
          Case{"/api/cards/c-1001", R"({"columnId":7})", 400},
          Case{"/api/cards/c-1001", R"({"column":"b-mobile-done"})", 400},
          Case{"/api/cards/c-1001", R"(["b-mobile-done"])", 400},
          Case{"/api/cards/c-1001", R"({"columnId":"b-mobile-done")", 400}, Case{"/api/cards/c-1001", "", 400}}) {
        DemoResponse response = patch(c.target, c.body);
        EXPECT_EQ(response.status, c.status) << c.target << " " << c.body;
        EXPECT_TRUE(parsed(response)["error"].is_string());
    }
    // The missing type is tried before the accepted request, which completes the same card.
    Headers withoutType{{"Cookie", "sid=abc"}};
    EXPECT_EQ(patch("/api/cards/c-1001", R"({"columnId":"b-mobile-done"})", withoutType).status, 415);
    // The media type is compared without regard to case, and the charset parameter after it is
    // ignored.
    Headers withCharset{{"Cookie", "sid=abc"}, {"content-type", "Application/JSON; charset=utf-8"}};
    EXPECT_EQ(patch("/api/cards/c-1001", R"({"columnId":"b-mobile-done"})", withCharset).status, 200);
}

TEST_F(DemoRoutes, UnknownPathsMethodsAndTargets) {
    // The list without "/my" and a card path with an empty id are unknown paths. A path that
    // exists but is asked with the wrong method gives 405.
    EXPECT_EQ(get("/api/cards").status, 404);
    EXPECT_EQ(get("/api/cards/").status, 404);
    EXPECT_EQ(get("/").status, 404);
    EXPECT_EQ(get("/api/cards/c-1001").status, 405);
    EXPECT_EQ(send("POST", "/api/workspaces").status, 405);
    EXPECT_EQ(send("DELETE", "/api/users/me/timer").status, 405);
    EXPECT_EQ(get("/api/cards/my?workspaceId=%ZZ").status, 400);
    // HEAD is accepted where GET is.
    EXPECT_EQ(send("HEAD", "/api/workspaces").status, 200);
}

TEST_F(DemoRoutes, FailuresPerRouteAndWorkspace) {
    // "tasks" and "tasks:ws-product" are both set, so the first request shows the narrow one
    // winning with 401 and the second shows the fallback to 503. "workspaces" is not listed and
    // has to answer as usual.
    state.faults.failStatus = {{"tasks", 503}, {"tasks:ws-product", 401}, {"timer", 500}, {"complete", 204}};
    EXPECT_EQ(get("/api/cards/my?workspaceId=ws-product&limit=50").status, 401);
    DemoResponse other = get("/api/cards/my?workspaceId=ws-personal&limit=50");
    EXPECT_EQ(other.status, 503);
    EXPECT_TRUE(parsed(other)["error"].is_string());
    EXPECT_EQ(get("/api/users/me/timer").status, 500);
    EXPECT_EQ(get("/api/workspaces").status, 200);
    DemoResponse noContent = patch("/api/cards/c-1001", R"({"columnId":"b-mobile-done"})");
    EXPECT_EQ(noContent.status, 204);
    // A 204 carries no content, so unlike the other forced failures it gets no JSON error.
    EXPECT_TRUE(noContent.body.empty());
    // The faults are cleared first, because "tasks:ws-product" would still answer 401 to the list
    // request below. All six cards are left although the forced answer to the PATCH was a 204.
    state.faults.failStatus = {};
    EXPECT_EQ(taskIds("ws-product").size(), 6u);      // a forced failure changes nothing
    state.faults.failStatus = {{"workspaces", 200}};  // 200 without "data": an answer that does not decode
    DemoResponse undecodable = get("/api/workspaces");
    EXPECT_EQ(undecodable.status, 200);
    EXPECT_FALSE(parsed(undecodable).contains("data"));
}

TEST_F(DemoRoutes, LatencyIsPlannedPerRoute) {
    state.faults.latencyMs = {{"tasks", 200}, {"tasks:ws-personal", 900}, {"complete", 50}};
    // The requests carry no headers, as the latency depends on the method and target alone.
    auto planned = [&](const char* method, const char* target) {
        return plannedLatencyMs(state, DemoRequest{method, target, {}, {}});
    };
    EXPECT_EQ(planned("GET", "/api/cards/my?workspaceId=ws-product&limit=50"), 200);
    EXPECT_EQ(planned("GET", "/api/cards/my?workspaceId=ws-personal&limit=50"), 900);
    EXPECT_EQ(planned("PATCH", "/api/cards/c-1"), 50);
    EXPECT_EQ(planned("GET", "/api/workspaces"), 0);
    EXPECT_EQ(planned("GET", "/nowhere"), 0);
    // The broken encoding means no route is recognised, so not even the 200 ms set for "tasks"
    // applies.
    EXPECT_EQ(planned("GET", "/api/cards/my?workspaceId=%Z"), 0);
}

TEST_F(DemoRoutes, ControlNeedsItsOwnToken) {
    // The token follows the same rules as the cookie: an exact match, sent once. A valid session
    // cookie does not open the control routes.
    for (const Headers& headers : std::vector<Headers>{{},
                                                       {{"x-control-token", "ctl "}},
                                                       sessionHeaders,
                                                       {{"x-control-token", "ctl"}, {"x-control-token", "ctl"}}}) {
        EXPECT_EQ(send("GET", "/_control/faults", headers).status, 403);
    }
    EXPECT_EQ(send("GET", "/_control/faults", controlHeaders).status, 200);
    // With a good token the usual answers return: 404 for an unknown control path and 405 for a
    // wrong method.
    EXPECT_EQ(send("GET", "/_control/nothing", controlHeaders).status, 404);
    EXPECT_EQ(send("DELETE", "/_control/faults", controlHeaders).status, 405);
}

TEST_F(DemoRoutes, ControlIsAbsentWithoutAToken) {
    state = makeDemoState(sampleStore(now, TimerMode::none), {}, "sid=abc", std::nullopt);
    // Without a configured token "/_control" is like any unknown path: 401 without the cookie,
    // even with a token header, and 404 with it.
    EXPECT_EQ(send("GET", "/_control/faults", controlHeaders).status, 401);
    EXPECT_EQ(send("GET", "/_control/faults").status, 404);
}

TEST_F(DemoRoutes, ControlReplacesFaultsAndResetsCards) {
    DemoResponse put =
        send("PUT", "/_control/faults", controlHeaders, R"({"latency":{"tasks":250},"fail":{"timer":502}})");
    ASSERT_EQ(put.status, 200);
    EXPECT_EQ(state.faults.latencyMs.at("tasks"), 250);
    // The new table applies from the very next request.
    EXPECT_EQ(get("/api/users/me/timer").status, 502);
    EXPECT_EQ(parsed(send("GET", "/_control/faults", controlHeaders))["data"]["fail"]["timer"], 502);
    // 42 is valid JSON but lies outside 200 ... 599; the next body is not JSON at all. Both must
    // be refused before the current table is touched.
    EXPECT_EQ(send("PUT", "/_control/faults", controlHeaders, R"({"fail":{"timer":42}})").status, 400);
    EXPECT_EQ(send("PUT", "/_control/faults", controlHeaders, "not json").status, 400);
    EXPECT_EQ(state.faults.failStatus.at("timer"), 502);  // a refused table leaves the old one
    // PUT replaces the whole table and does not merge, so an empty object clears every fault.
    EXPECT_EQ(send("PUT", "/_control/faults", controlHeaders, "{}").status, 200);
    EXPECT_EQ(state.faults, FaultTable{});

    // The card is completed first so that the reset has something to undo: the list goes from six
    // to five and back to six.
    ASSERT_EQ(patch("/api/cards/c-1001", R"({"columnId":"b-mobile-done"})").status, 200);
    EXPECT_EQ(taskIds("ws-product").size(), 5u);
    EXPECT_EQ(send("POST", "/_control/reset", controlHeaders).status, 200);
    EXPECT_EQ(taskIds("ws-product").size(), 6u);
    // The counters are set by hand. handleRequest only reports them and does not count the stats
    // request itself, so the answer is still 2.
    state.requestsInFlight = 2;
    state.peakRequestsInFlight = 100;
    WireJson stats = parsed(send("GET", "/_control/stats", controlHeaders))["data"];
    EXPECT_EQ(stats["requestsInFlight"], 2);
    EXPECT_EQ(stats["peakRequestsInFlight"], 100);
}

}  // namespace
