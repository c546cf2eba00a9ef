// The quelt-widgets binary itself, run as a process against a backend inside this test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/child-process.h"
#include "widget/records/entry-json.h"
#include "widget/records/task-snapshot.h"
#include "widget/refresh/tasks-provider.h"
#include "widget/backend/testing/fake-backend.h"
#include "widget/records/testing/temp-container.h"

namespace {

// Points the child at the test's own folder through XDG_DATA_HOME, so that the session and cache
// it reads are the ones the test wrote there. The folder replaces a value the caller may have
// given for that name.
ChildResult quelt(const TempContainer& container, std::vector<std::string> arguments,
                  std::map<std::string, std::optional<std::string>> environment = {}) {
    environment["XDG_DATA_HOME"] = container.root.string();
    // argv[0] is the program, so callers list just the subcommand and its options.
    arguments.insert(arguments.begin(), QUELT_WIDGETS_PATH);
    return runChild({.argv = arguments, .environment = environment}, std::chrono::seconds(60));
}

// Takes off exactly one line feed, so anything printed beyond the first line still reaches the
// decoder and spoils it. Empty text is recorded as a failure and returned as it is, since back()
// of an empty string is undefined.
std::string withoutNewline(std::string text) {
    EXPECT_TRUE(!text.empty() && text.back() == '\n');
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(QueltWidgetsCommand, TimelinePrintsTheEntryAndReloadInstant) {
    TempContainer container;
    FakeBackend backend;
    backend.setWorkspaces({200, workspacesBody({"w1"})});
    backend.setTasks("w1", {200, tasksBody({taskItem("a", "2025-03-14T09:30:00.25Z")})});
    // The cookie value doubles as a marker: the test searches the printed output for it below.
    container.writeSession(backend.origin(), "sid=never-printed");
    // The zone is fixed for the child, so that its local midnight is the one the expected reload
    // instant is computed from.
    auto run = quelt(container, {"timeline"}, {{"TZ", "Europe/Berlin"}});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_EQ(run.output.find("never-printed"), std::string::npos);
    auto timeline = decodeTimeline(withoutNewline(run.output));
    ASSERT_TRUE(timeline) << run.output;
    ASSERT_EQ(timeline->entries.size(), 1u);
    const auto& entry = timeline->entries[0];
    auto content = std::get_if<TasksContent>(&entry.content);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->tasks.size(), 1u);
    // 09:30:00.25 UTC on 14 March 2025 is 8838 days and 34200.25 seconds after the start of 2001
    // in UTC, and 8838 * 86400 + 34200.25 = 763637400.25. The fraction must survive both the
    // parsing and the printing.
    EXPECT_EQ(content->tasks[0].dueAt, Instant{763637400.25});
    // The child chose the entry's date by its own clock, so the expected reload instant is derived
    // from the printed date and not from the test's clock.
    EXPECT_EQ(timeline->reloadAfter, reloadInstant(entry.date, *Calendar::named("Europe/Berlin")));
    EXPECT_NE(run.output.find(R"("dueAt":763637400.25,)"), std::string::npos);
    // Printing the timeline also has to leave a cache that loads.
    EXPECT_TRUE(TaskSnapshot::load(container.shared()));
}

// An entry that is not fresh says why in one line on standard error; standard output and the exit
// status are as for any entry.
TEST(QueltWidgetsCommand, TimelineSaysWhyItsEntryIsNotFresh) {
    using ::testing::HasSubstr;
    using ::testing::StartsWith;
    // With no session file the command still succeeds: being signed out is an answer, not a
    // failure, and so the exit status stays 0.
    TempContainer container;
    auto signedOut = quelt(container, {"timeline"});
    EXPECT_EQ(signedOut.exitStatus, 0);
    EXPECT_THAT(signedOut.output, HasSubstr(R"("kind":"signedOut")"));
    EXPECT_THAT(signedOut.errorOutput, StartsWith("quelt-widgets: no session: "));
    EXPECT_THAT(signedOut.errorOutput, HasSubstr("widget-session.json: missing\n"));

    FakeBackend backend;
    // The signed-out run saved no cache, so this failure has nothing to fall back on and the entry
    // is unavailable rather than stale.
    backend.setWorkspaces({503, ""});
    container.writeSession(backend.origin(), "sid=never-printed");
    auto unavailable = quelt(container, {"timeline"});
    EXPECT_EQ(unavailable.exitStatus, 0);
    EXPECT_THAT(unavailable.output, HasSubstr(R"("kind":"unavailable")"));
    // Comparing the whole text also proves that there is just one line and that the cookie is not
    // in it.
    EXPECT_EQ(unavailable.errorOutput, "quelt-widgets: GET " + backend.origin() + "/api/workspaces: HTTP 503\n");
}

TEST(QueltWidgetsCommand, PlaceholderAndPreviewWithoutSession) {
    TempContainer container;
    for (auto arguments :
         {std::vector<std::string>{"placeholder"}, std::vector<std::string>{"snapshot", "--preview"}}) {
        auto run = quelt(container, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        auto entry = decodeEntry(withoutNewline(run.output));
        ASSERT_TRUE(entry) << run.output;
        auto content = std::get_if<TasksContent>(&entry->content);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->tasks.size(), 6u);
    }
    // The same empty container without --preview gives the signed-out entry, which ties the sample
    // tasks to the flag.
    auto run = quelt(container, {"snapshot"});
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(decodeEntry(withoutNewline(run.output))->content, WidgetContent{SignedOutContent{}});
}

TEST(QueltWidgetsCommand, WrongArgumentsExitTwo) {
    TempContainer container;
    // No command, an unknown one, an extra word, a near miss of a real option, and a real option
    // given to the wrong command. Matching options by prefix would let "--previewx" through.
    for (auto arguments : {std::vector<std::string>{},
                           {"nonsense"},
                           {"placeholder", "x"},
                           {"snapshot", "--previewx"},
                           {"timeline", "--preview"}}) {
        auto run = quelt(container, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output, "");
        // One line that names the mistake and points to the help.
        EXPECT_TRUE(run.errorOutput.starts_with("quelt-widgets")) << run.errorOutput;
        EXPECT_TRUE(run.errorOutput.ends_with("--help)\n")) << run.errorOutput;
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1) << run.errorOutput;
    }
}

// Far-off instants in the cache, in an entry and from the backend: never a crash, never a made-up
// time. The cache with an unusable fetchedAt is corrupt; the entry is refused; the timer is unknown.
// An origin where nothing answers any more: a backend that was started and stopped.
std::string stoppedBackendOrigin() {
    // The return value is made before `gone` is destroyed, so the caller gets a well-formed origin
    // whose port has just stopped listening.
    FakeBackend gone;
    return gone.origin();
}

// 1e308 still fits a double, so the file is valid JSON and only a check of the instant's range can
// refuse it.
const char* farFetchedAtCache = R"({"fetchedAt":1e308,"tasks":[{"id":"a","title":"T","boardId":"b","boardName":"B",)"
                                R"("workspaceId":"w"}]})";

TEST(QueltWidgetsCommand, FarOffInstantsThroughTimelineAndRender) {
    TempContainer container;
    container.writeSession(stoppedBackendOrigin());
    container.write(cacheFileName, farFetchedAtCache);
    auto run = quelt(container, {"timeline"});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    // The refused cache must not be served as stale tasks, and with no backend either nothing is
    // left to show.
    EXPECT_NE(run.output.find(R"("content":{"kind":"unavailable"})"), std::string::npos) << run.output;

    FakeBackend backend;
    backend.setWorkspaces({200, workspacesBody({})});
    // The timer starts almost ten thousand years after the backend's own "now". No usable start on
    // the local clock follows from that, so the entry is expected without a timer while the
    // command still succeeds.
    backend.setTimer({200, R"({"data":{"now":"0001-01-01T00:00:00Z","timer":{"startedAt":"9999-12-31T00:00:00Z",)"
                           R"("card":{"id":"c","title":"T","boardId":"b","workspaceId":"w"}}}})"});
    container.writeSession(backend.origin());
    run = quelt(container, {"timeline"});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.output.find("\"timer\""), std::string::npos) << run.output;

    // Opens the timer object and leaves it open; the loop adds the instants and closes it.
    const std::string timer = R"(,"timer":{"cardId":"c","cardTitle":"t","boardId":"b","workspaceId":"w",)";
    // 1e15 seconds is about 31.7 million years: a double holds it exactly, yet no calendar date is
    // made from it. The two signs test both ends of the range.
    for (std::string far : {"1e308", "-1e15", "1e15"}) {
        // Each entry has a single far-off instant, `stale` in the first and `awaySince` in the
        // second, so a refusal can only come from that field.
        for (const auto& entry : {R"({"date":1,"content":{"kind":"tasks","tasks":[],"stale":)" + far + "}}",
                                  R"({"date":1,"content":{"kind":"signedOut"})" + timer +
                                      R"("countedSince":5,"awaySince":)" + far + "}}"}) {
            container.write("entry.json", entry);
            for (std::string family : {"small", "large"}) {
                auto rendered =
                    quelt(container, {"render", "--family", family, "--entry", container.file("entry.json").string()});
                // The status is 1 and not 2, because the arguments were right and the file's
                // content was not.
                EXPECT_EQ(rendered.exitStatus, 1) << entry << rendered.errorOutput;
                EXPECT_EQ(rendered.errorOutput, "quelt-widgets render: not an entry\n");
            }
        }
    }
}

TEST(QueltWidgetsCommand, ServeOutlivesAFarOffCache) {
    TempContainer container;
    container.writeSession(stoppedBackendOrigin());
    container.write(cacheFileName, farFetchedAtCache);
    // Port 0 lets the system pick a free port, so the test has to read the real one from the first
    // line the host prints.
    auto host = startChild({.argv = {QUELT_WIDGETS_PATH, "serve", "--port", "0"},
                            .environment = {{"XDG_DATA_HOME", container.root.string()}},
                            .output = ChildStream::pipe,
                            .error = ChildStream::pipe});
    ASSERT_TRUE(host);
    auto url = readLineWithin(*host, std::chrono::seconds(10)).value_or("");
    ASSERT_FALSE(url.empty());
    // The last colon is the one before the port; the first belongs to the scheme. std::stoi stops
    // at the first character that is not a digit, so a closing slash would do no harm.
    auto port = std::stoi(url.substr(url.rfind(':') + 1));
    httplib::Client client{"127.0.0.1", port};
    client.set_read_timeout(10);
    // A failed ASSERT inside the lambda leaves the lambda and not the test, so the later steps
    // still run.
    auto everyPageIsServed = [&] {
        for (std::string family : {"small", "medium", "large", "extraLarge"}) {
            auto page = client.Get("/widget/" + family);
            ASSERT_TRUE(page) << "the host is gone";
            EXPECT_EQ(page->status, 200);
        }
    };
    // The pages are shown, so a refresh runs (against a stopped backend, beside a cache the host
    // must not trip over); the host says its outcome once it is in, and still serves every page.
    everyPageIsServed();
    // Collects what the host writes to standard error, so that a timeout can show what it did say.
    std::string said;
    ASSERT_TRUE(readUntil(
        host->errorFd, said,
        [](const std::string& text) { return text.find("quelt-widgets: ru.quelt.my-tasks: ") != std::string::npos; },
        std::chrono::seconds(30)))
        << said;
    everyPageIsServed();
    ASSERT_TRUE(isRunning(*host));
    stopChild(*host);
}

}  // namespace
