// Starts the real quelt-demo-backend and talks HTTP to it on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "testing/child-process.h"
#include "testing/temp-folder.h"

namespace {

using testing::HasSubstr;
using testing::Not;

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Given to the backend with --cookie and sent back by session(), so both sides agree without a
// session file.
const std::string testCookie = "quelt_session=e2e-cookie";

// One spawned backend; origin stays empty and port stays 0 until start() has read the first output
// line.
struct Backend {
    ChildProcess process;
    std::string origin;
    int port = 0;
};

// Reads standard output until its first line, for at most ten seconds.
bool readFirstLine(Backend& backend) {
    std::optional<std::string> line = readLineWithin(backend.process, std::chrono::seconds(10));
    if (!line) return false;
    backend.origin = *line;
    return true;
}

std::optional<Backend> spawnBackend(const std::vector<std::string>& arguments) {
    // The program's own path goes first, as argv[0], and the caller's arguments follow it.
    std::vector<std::string> argv{QUELT_DEMO_BACKEND_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::optional<ChildProcess> child =
        startChild({.argv = argv, .output = ChildStream::pipe, .error = ChildStream::pipe});
    if (!child) return std::nullopt;
    return Backend{std::move(*child), {}, 0};
}

// Sends `signal` (none: waits for the backend to end by itself), waits at most ten seconds, then
// kills it; collects what it wrote (its exit status -1 when it was killed or ended by a signal).
ChildResult finish(Backend& backend, std::optional<int> signal) {
    // With no process running there is nothing to signal or collect, so a default result comes
    // back and no signal is sent to the stored pid.
    if (!isRunning(backend.process)) return {};
    if (signal) ::kill(backend.process.pid, *signal);
    ChildResult exit = collectChild(backend.process, std::chrono::seconds(10));
    // readFirstLine already took the origin line out of the pipe, so it goes back in front with
    // its newline and the output reads as the backend wrote it.
    if (!backend.origin.empty()) exit.output.insert(0, backend.origin + "\n");
    return exit;
}

ChildResult stopBackend(Backend& backend, int signal = SIGTERM) { return finish(backend, signal); }
ChildResult waitForExit(Backend& backend) { return finish(backend, std::nullopt); }

// The port of "http://127.0.0.1:PORT", 0 for any other text.
int portOf(const std::string& origin) {
    const std::string prefix = "http://127.0.0.1:";
    if (!origin.starts_with(prefix)) return 0;
    std::string digits = origin.substr(prefix.size());
    // At most five digits keep std::stoi within the range of int, and the other two checks rule
    // out text it would reject or read only in part.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    int port = std::stoi(digits);
    // Five digits still reach 99999, so "70000" gives 0 here while "8080" passes.
    return port <= 65535 ? port : 0;
}

// Holds the backends a test starts and its scratch folder, so that TearDown cleans up even when an
// ASSERT ends the test early.
class DemoBackendE2E : public testing::Test {
protected:
    std::deque<Backend> running;  // references stay valid as more start
    fs::path scratch;

    void TearDown() override {
        for (Backend& backend : running) stopBackend(backend, SIGKILL);
        if (!scratch.empty()) fs::remove_all(scratch);
    }

    // Starts the backend and waits for its origin line; fails the test when it does not come.
    Backend& start(std::vector<std::string> arguments, bool withTestCookie = true) {
        // With false the backend gets no --cookie, and the test has to learn the cookie elsewhere,
        // as the session file test does.
        if (withTestCookie) arguments.insert(arguments.begin(), {"--cookie", testCookie});
        std::optional<Backend> backend = spawnBackend(arguments);
        // ASSERT macros need a function that returns void, so failures are only recorded here; a
        // test that cannot go on without a backend checks the port itself.
        EXPECT_TRUE(backend) << "cannot start " << QUELT_DEMO_BACKEND_PATH;
        // A failed spawn still stores an empty Backend, so there is an element to return a
        // reference to; its port stays 0.
        running.push_back(backend ? std::move(*backend) : Backend{});
        Backend& started = running.back();
        if (isRunning(started.process)) {
            EXPECT_TRUE(readFirstLine(started)) << "no origin line";
            started.port = portOf(started.origin);
            EXPECT_GT(started.port, 0) << started.origin;
        }
        return started;
    }

    // Call it once per test: TearDown removes only the folder remembered last.
    fs::path makeScratch() {
        scratch = makeTemporaryFolder("demo-backend-e2e");
        EXPECT_FALSE(scratch.empty());
        return scratch;
    }
};

// get() and patch() make a new client for each request, so requests sent from different threads
// share no connection.
std::unique_ptr<httplib::Client> clientFor(const Backend& backend) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", backend.port);
    client->set_url_encode(false);  // targets are sent exactly as the tests write them
    client->set_connection_timeout(5);
    // Thirty seconds leave ample room for the 1.5 second latency in the test with a hundred
    // requests.
    client->set_read_timeout(30);
    return client;
}

httplib::Headers session(const std::string& cookie = testCookie) {
    return {{"Cookie", cookie}, {"Accept", "application/json"}, {"x-client-hidden", "1"}};
}

// Status and parsed body of a GET; status -1 when the request failed.
struct Answer {
    int status = -1;
    Json body;
    httplib::Headers headers;
};

Answer toAnswer(const httplib::Result& result) {
    if (!result) return Answer{};
    // With exceptions turned off, a body that is not JSON becomes a discarded value instead of
    // throwing, so the status can still be checked.
    return Answer{result->status, Json::parse(result->body, nullptr, false), result->headers};
}

Answer get(const Backend& backend, const std::string& target, const httplib::Headers& headers = session()) {
    return toAnswer(clientFor(backend)->Get(target, headers));
}

// Completing a card is a PATCH that names its new column; the tests then look for the card's
// absence from its workspace's list.
Answer patch(const Backend& backend, const std::string& target, const std::string& columnId) {
    Json body{{"columnId", columnId}};
    return toAnswer(clientFor(backend)->Patch(target, session(), body.dump(), "application/json"));
}

std::vector<std::string> taskIds(const Backend& backend, const std::string& workspaceId, int limit = 50) {
    Answer answer = get(backend, "/api/cards/my?workspaceId=" + workspaceId + "&limit=" + std::to_string(limit));
    EXPECT_EQ(answer.status, 200) << workspaceId;
    std::vector<std::string> ids;
    // The EXPECT above does not stop the function, so this keeps an error answer from being read
    // as if it held items.
    if (answer.status == 200) {
        for (const Json& item : answer.body["data"]["items"]) ids.push_back(item["id"]);
    }
    return ids;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(DemoBackendE2E, PrintsItsOriginAndStopsCleanlyOnEitherSignal) {
    for (int signal : {SIGTERM, SIGINT}) {
        // A minute of latency is far more than the ten seconds stopBackend allows, so a backend
        // that waited for the request would be killed and report -1 instead of 0.
        Backend& backend = start({"--latency", "workspaces=60000"});
        ASSERT_GT(backend.port, 0);
        // A request waiting out its latency does not hold the stop up.
        std::thread waiting([&] { get(backend, "/api/workspaces"); });
        // Gives the request time to reach the backend before the signal does.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ChildResult exit = stopBackend(backend, signal);
        // Has to happen before the thread object goes out of scope, since destroying a joinable
        // std::thread ends the whole test program.
        waiting.join();
        EXPECT_EQ(exit.exitStatus, 0) << exit.errorOutput;
        // The origin line, put back by finish(), must be all that was written to standard output.
        EXPECT_EQ(exit.output, backend.origin + "\n");
    }
}

TEST_F(DemoBackendE2E, EveryRouteAnswersJsonWithItsEnvelope) {
    Backend& backend = start({});
    struct Case {
        std::string target;
        Json::value_t dataType;
    };
    for (const Case& c : {Case{"/api/workspaces", Json::value_t::array},
                          Case{"/api/cards/my?workspaceId=ws-product&limit=50", Json::value_t::object},
                          Case{"/api/users/me/timer", Json::value_t::object}}) {
        Answer answer = get(backend, c.target);
        ASSERT_EQ(answer.status, 200) << c.target;
        EXPECT_EQ(answer.body["data"].type(), c.dataType) << c.target;
        auto type = answer.headers.find("Content-Type");
        ASSERT_NE(type, answer.headers.end());
        EXPECT_EQ(type->second, "application/json; charset=utf-8");
        EXPECT_EQ(answer.headers.find("Cache-Control")->second, "no-store");
    }
    Answer workspaces = get(backend, "/api/workspaces");
    // No --workspaces flag was given, so this count belongs to the backend's default data.
    EXPECT_EQ(workspaces.body["data"].size(), 3u);
    Answer tasks = get(backend, "/api/cards/my?workspaceId=ws-personal&limit=50");
    for (const Json& item : tasks.body["data"]["items"]) {
        EXPECT_TRUE(item["id"].is_string() && item["title"].is_string() && item["boardId"].is_string() &&
                    item["boardName"].is_string());
    }
    Answer timer = get(backend, "/api/users/me/timer");
    EXPECT_TRUE(timer.body["data"]["now"].is_string());
    EXPECT_TRUE(timer.body["data"]["timer"]["card"]["id"].is_string());
    EXPECT_EQ(timer.body["data"]["autopause"]["spans"].size(), 3u);
}

TEST_F(DemoBackendE2E, WrongOrMissingCookieGets401) {
    Backend& backend = start({});
    for (const char* target :
         {"/api/workspaces", "/api/cards/my?workspaceId=ws-product&limit=50", "/api/users/me/timer"}) {
        // No cookie, a wrong value, and the right value with one character added; the last catches
        // a comparison that stops at the expected length.
        for (const httplib::Headers& headers :
             {httplib::Headers{}, session("quelt_session=wrong"), session(testCookie + "x")}) {
            Answer answer = get(backend, target, headers);
            EXPECT_EQ(answer.status, 401) << target;
            EXPECT_TRUE(answer.body["error"].is_string());
        }
    }
    // Sent through the client directly because patch() adds the session cookie.
    auto client = clientFor(backend);
    auto refused = client->Patch("/api/cards/c-1001", R"({"columnId":"b-mobile-done"})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    // The status alone would not show whether the refused request had moved the card anyway, so
    // the list is read with a valid cookie.
    EXPECT_TRUE(contains(taskIds(backend, "ws-product"), "c-1001"));
}

TEST_F(DemoBackendE2E, CompletedCardsLeaveTheList) {
    Backend& backend = start({});
    Answer done = patch(backend, "/api/cards/c-1001", "b-mobile-done");
    ASSERT_EQ(done.status, 200);
    EXPECT_EQ(done.body["data"]["id"], "c-1001");
    // Reading the list again shows that the change was stored and not merely acknowledged.
    EXPECT_FALSE(contains(taskIds(backend, "ws-product"), "c-1001"));
    EXPECT_EQ(patch(backend, "/api/cards/c-404", "b-mobile-done").status, 404);
    EXPECT_EQ(patch(backend, "/api/cards/c-1004", "b-mobile-done").status, 400);
}

TEST_F(DemoBackendE2E, PercentEncodedIdsRoundTrip) {
    Backend& backend = start({});
    struct Case {
        std::string target;
        std::string cardId;
        std::string workspaceId;
        std::string columnId;
    };
    // The slash in each id is sent as it is, so an id spans two path segments: import%202023/17
    // must come out as "import 2023/17". The second id does the same with Cyrillic letters in
    // UTF-8, where %D0%B7 is the first letter.
    for (const Case& c : {Case{"/api/cards/import%202023/17", "import 2023/17", "ws-marketing", "b-content-done"},
                          Case{"/api/cards/legacy:%D0%B7%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B8/5", "legacy:заметки/5",
                               "ws-personal", "b-study-done"}}) {
        // Without this check the last one could pass simply because the id was never listed.
        ASSERT_TRUE(contains(taskIds(backend, c.workspaceId), c.cardId)) << c.cardId;
        Answer done = patch(backend, c.target, c.columnId);
        ASSERT_EQ(done.status, 200) << c.target;
        EXPECT_EQ(done.body["data"]["id"], c.cardId);
        EXPECT_FALSE(contains(taskIds(backend, c.workspaceId), c.cardId)) << c.cardId;
    }
}

TEST_F(DemoBackendE2E, LatencyFlagDelaysItsRoute) {
    // The first flag slows a whole route, the second only the task list of one workspace.
    Backend& backend = start({"--latency", "timer=400", "--latency", "tasks:ws-personal=300"});
    auto timed = [&](const std::string& target) {
        auto began = Clock::now();
        EXPECT_EQ(get(backend, target).status, 200) << target;
        return Clock::now() - began;
    };
    // Only a lower bound is checked, since a busy machine can add any amount of time on top of the
    // latency.
    EXPECT_GE(timed("/api/users/me/timer"), std::chrono::milliseconds(400));
    EXPECT_GE(timed("/api/cards/my?workspaceId=ws-personal&limit=50"), std::chrono::milliseconds(300));
}

TEST_F(DemoBackendE2E, FailFlagsAnswerWithTheirStatus) {
    // The tasks failure names one workspace, so the list of ws-product must still answer 200, as
    // must the workspaces route, which has no flag.
    Backend& backend = start({"--fail", "tasks:ws-marketing=500", "--fail", "timer=401", "--fail", "complete=503"});
    EXPECT_EQ(get(backend, "/api/workspaces").status, 200);
    EXPECT_EQ(get(backend, "/api/cards/my?workspaceId=ws-product&limit=50").status, 200);
    Answer failed = get(backend, "/api/cards/my?workspaceId=ws-marketing&limit=50");
    EXPECT_EQ(failed.status, 500);
    EXPECT_TRUE(failed.body["error"].is_string());
    EXPECT_EQ(get(backend, "/api/users/me/timer").status, 401);
    EXPECT_EQ(patch(backend, "/api/cards/c-1001", "b-mobile-done").status, 503);
    // An injected failure must refuse the request before the card is changed, so the card is still
    // listed.
    EXPECT_TRUE(contains(taskIds(backend, "ws-product"), "c-1001"));
}

TEST_F(DemoBackendE2E, RuntimeControlNeedsItsToken) {
    Backend& backend = start({"--control-token", "control-e2e"});
    httplib::Headers control{{"x-control-token", "control-e2e"}};
    auto client = clientFor(backend);
    auto put = client->Put("/_control/faults", control, R"({"fail":{"workspaces":503},"latency":{"timer":10}})",
                           "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    EXPECT_EQ(get(backend, "/api/workspaces").status, 503);
    auto refused =
        client->Put("/_control/faults", httplib::Headers{{"x-control-token", "guess"}}, "{}", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    // The refused request carried an empty object, which clears the faults when the token is
    // right; a lasting 503 shows that it had no effect.
    EXPECT_EQ(get(backend, "/api/workspaces").status, 503);
    // The body replaces the earlier faults rather than adding to them, so an empty object removes
    // them.
    auto cleared = client->Put("/_control/faults", control, "{}", "application/json");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(get(backend, "/api/workspaces").status, 200);

    ASSERT_EQ(patch(backend, "/api/cards/c-1001", "b-mobile-done").status, 200);
    auto reset = client->Post("/_control/reset", control, "", "application/json");
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->status, 200);
    // The card completed just above is back, so a reset restores the data within the same process.
    EXPECT_TRUE(contains(taskIds(backend, "ws-product"), "c-1001"));
}

TEST_F(DemoBackendE2E, RuntimeControlIsOffWithoutAToken) {
    Backend& backend = start({});
    // These headers replace the default ones, so no session cookie is sent and the answer is 401.
    // With the cookie, the next request gets 404.
    EXPECT_EQ(get(backend, "/_control/faults", httplib::Headers{{"x-control-token", ""}}).status, 401);
    EXPECT_EQ(get(backend, "/_control/faults").status, 404);
}

TEST_F(DemoBackendE2E, GeneratedDataHasTheAskedCounts) {
    Backend& backend = start({"--workspaces", "4", "--tasks-per-workspace", "60", "--no-timer"});
    Answer workspaces = get(backend, "/api/workspaces");
    ASSERT_EQ(workspaces.body["data"].size(), 4u);
    for (const Json& workspace : workspaces.body["data"]) {
        std::string id = workspace["id"];
        // Each workspace has 60 tasks, so a limit of 50 cuts the list to 50 and a limit of 100
        // returns all 60.
        EXPECT_EQ(taskIds(backend, id, 50).size(), 50u) << id;
        EXPECT_EQ(taskIds(backend, id, 100).size(), 60u) << id;
    }
    EXPECT_TRUE(get(backend, "/api/users/me/timer").body["data"]["timer"].is_null());
}

TEST_F(DemoBackendE2E, SessionFileCarriesTheRandomCookieWhichIsPrintedNowhere) {
    // The folders below the fresh scratch folder do not exist yet, so the backend has to create
    // them itself, the last one with the mode checked further down.
    fs::path folder = makeScratch() / "data" / "group-containers" / "Z9K4PQ7TXM.ru.quelt.desktop";
    fs::path file = folder / "widget-session.json";
    Backend& backend = start({"--session-file", file.string()}, false);
    ASSERT_GT(backend.port, 0);
    std::ifstream in(file);  // complete once the origin is printed
    std::stringstream text;
    text << in.rdbuf();
    Json session = Json::parse(text.str(), nullptr, false);
    ASSERT_TRUE(session.is_object()) << text.str();
    EXPECT_EQ(session["origin"], backend.origin);
    std::string cookie = session["cookie"];
    EXPECT_TRUE(cookie.starts_with("quelt_session=")) << "cookie form";
    // The name and its equals sign take 14 characters, which leaves at least 26 for the value.
    EXPECT_GE(cookie.size(), 40u);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The local variable session hides the helper function of the same name, hence the leading
    // colons.
    EXPECT_EQ(get(backend, "/api/workspaces", ::session(cookie)).status, 200);
    EXPECT_EQ(get(backend, "/api/workspaces", ::session(testCookie)).status, 401);
    ChildResult exit = stopBackend(backend);
    EXPECT_EQ(exit.exitStatus, 0);
    // Only the part after the equals sign is searched for, so output that showed the value without
    // the cookie's name is caught too.
    std::string secret = cookie.substr(cookie.find('=') + 1);
    EXPECT_THAT(exit.output, Not(HasSubstr(secret)));
    EXPECT_THAT(exit.errorOutput, Not(HasSubstr(secret)));
}

TEST_F(DemoBackendE2E, ServesAHundredSlowRequestsAtOnce) {
    constexpr int workspaces = 100;
    Backend& backend = start({"--workspaces", std::to_string(workspaces), "--tasks-per-workspace", "1", "--latency",
                              "tasks=1500", "--control-token", "stats"});
    // One slot per thread, sized before the first thread starts, so the threads write to different
    // elements and need no lock.
    std::vector<int> statuses(workspaces, -1);
    std::vector<std::thread> clients;
    for (int w = 0; w < workspaces; ++w) {
        // w is captured by value because the loop goes on changing it; thread 0 asks for w1 and
        // thread 99 for w100. The rest is captured by reference and outlives the threads, which
        // are joined below.
        clients.emplace_back([&, w] {
            statuses[static_cast<size_t>(w)] =
                get(backend, "/api/cards/my?workspaceId=w" + std::to_string(w + 1) + "&limit=50").status;
        });
    }
    for (std::thread& client : clients) client.join();
    for (int status : statuses) EXPECT_EQ(status, 200);
    Answer stats = get(backend, "/_control/stats", httplib::Headers{{"x-control-token", "stats"}});
    ASSERT_EQ(stats.status, 200);
    // All of them waited out their latency together rather than queueing for a worker.
    EXPECT_EQ(stats.body["data"]["peakRequestsInFlight"], workspaces);
}

TEST_F(DemoBackendE2E, CommandLineErrorsAndHelp) {
    // Spawned without start(), which would expect an origin line from a run that only prints help.
    // Keeping it in running still lets TearDown end it if it hangs.
    Backend& help = running.emplace_back(spawnBackend({"--help"}).value());
    ChildResult helped = waitForExit(help);
    EXPECT_EQ(helped.exitStatus, 0);
    EXPECT_THAT(helped.output, HasSubstr("--fail ROUTE=STATUS"));

    Backend& bad = running.emplace_back(spawnBackend({"--port", "http"}).value());
    ChildResult refused = waitForExit(bad);
    // A wrong command line exits with 2, which sets it apart from the 1 of the taken port below.
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_THAT(refused.errorOutput, HasSubstr("--port"));

    Backend& first = start({});
    ASSERT_GT(first.port, 0);
    // The first backend is still running and holds the port, so the second cannot bind it.
    Backend& second = running.emplace_back(spawnBackend({"--port", std::to_string(first.port)}).value());
    ChildResult taken = waitForExit(second);
    EXPECT_EQ(taken.exitStatus, 1);
    // start() takes the first output line as the origin of a working backend, so one that could
    // not get its port must print nothing there.
    EXPECT_TRUE(taken.output.empty());
}

}  // namespace
