// quelt-widgets complete, run as processes against a backend inside this test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "testing/child-process.h"
#include "widget/records/task-snapshot.h"
#include "widget/backend/testing/fake-backend.h"
#include "widget/records/testing/temp-container.h"
#include "widget/records/testing/bare-task.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each insert goes to the front, so the program path must be added last: the child sees path,
// "complete", then the given arguments. XDG_DATA_HOME points it at the test's own container
// instead of the user's data.
ChildResult complete(const TempContainer& container, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "complete");
    arguments.insert(arguments.begin(), QUELT_WIDGETS_PATH);
    return runChild({.argv = arguments, .environment = {{"XDG_DATA_HOME", container.root.string()}}},
                    std::chrono::seconds(60));
}

TEST(CompleteCommand, ExitStatusesAndMessages) {
    TempContainer container;
    FakeBackend backend;
    ASSERT_TRUE((TaskSnapshot{Instant{1}, {bareTask("a"), bareTask("b")}}.save(container.shared())));

    // No session has been written yet, so perform stops at loadSession and the process exits with
    // 3, although the task is in the cache.
    auto signedOut = complete(container, {"--task", "a", "--column", "done"});
    EXPECT_EQ(signedOut.exitStatus, 3);
    // The message in the user's words alone on its line; the cause on the next, in the system's.
    EXPECT_THAT(signedOut.errorOutput,
                StartsWith("quelt-widgets: вы не вошли в Quelt, войдите в приложении\nquelt-widgets: no session: "));
    EXPECT_THAT(signedOut.errorOutput, EndsWith("widget-session.json: missing\n"));
    EXPECT_EQ(signedOut.output, "");

    // The cookie has a recognisable value so that the check below can tell whether it leaked into
    // the error output.
    container.writeSession(backend.origin(), "sid=never-printed");
    backend.setComplete({503, ""});
    auto unavailable = complete(container, {"--column", "done", "--task", "a"});
    EXPECT_EQ(unavailable.exitStatus, 4);
    EXPECT_EQ(unavailable.errorOutput, "quelt-widgets: не удалось отметить задачу выполненной\nquelt-widgets: PATCH " +
                                           backend.origin() + "/api/cards/a: HTTP 503\n");
    EXPECT_THAT(unavailable.errorOutput, Not(HasSubstr("never-printed")));

    // No server was asked, so none is blamed.
    auto noTask = complete(container, {"--task", "", "--column", "done"});
    // The empty id is refused after the session loads but before a client exists. The status is
    // therefore the same 4 as for the 503, while the cause names no request.
    EXPECT_EQ(noTask.exitStatus, 4);
    EXPECT_EQ(noTask.errorOutput,
              "quelt-widgets: не удалось отметить задачу выполненной\n"
              "quelt-widgets: no task id given: nothing was sent\n");

    backend.setComplete({200, R"({"data":{}})"});
    auto done = complete(container, {"--task", "a", "--column", "done"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.errorOutput, "");
    EXPECT_EQ(done.output, "");
    // Must stop the test on failure, since the next line dereferences a loaded snapshot.
    ASSERT_TRUE(TaskSnapshot::load(container.shared()));
    EXPECT_EQ(TaskSnapshot::load(container.shared())->tasks, (std::vector<WidgetTask>{bareTask("b")}));
    EXPECT_EQ(backend.requests().size(), 2u);  // the one answered 503, and this one
}

TEST(CompleteCommand, WrongArguments) {
    TempContainer container;
    // The first case lacks both options and the message names only --task. The last also lacks
    // --column, yet the unknown option is what gets reported.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "missing option '--task'"},
        {{"--task", "a"}, "missing option '--column'"},
        {{"--task", "a", "--column"}, "option '--column' requires a value"},
        {{"--task", "a", "--task", "b", "--column", "c"}, "option '--task' given twice"},
        {{"--task", "a", "--colour", "c"}, "unknown option '--colour'"},
    };
    // No session or backend is set up: the command line is read before perform is reached, so
    // these runs end with 2 and not with the signed-out 3.
    for (const auto& [arguments, mistake] : cases) {
        auto run = complete(container, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errorOutput, "quelt-widgets complete: " + mistake + " (see quelt-widgets complete --help)\n");
    }
}

// Twelve separate processes each take one task out of the same cache file. If two could both read
// the old list and then write their own version, the later write would bring back the task the
// other had removed.
TEST(CompleteCommand, SimultaneousRunsAllStick) {
    TempContainer container;
    FakeBackend backend;
    container.writeSession(backend.origin());
    constexpr int count = 12;
    // This task is never completed, so it must be the only one left, which also rules out a cache
    // that was simply emptied.
    std::vector<WidgetTask> tasks{bareTask("keep")};
    for (int i = 0; i < count; ++i) tasks.push_back(bareTask("t" + std::to_string(i)));
    ASSERT_TRUE((TaskSnapshot{Instant{7}, tasks}.save(container.shared())));
    std::vector<std::thread> runs;
    std::atomic<int> succeeded{0};
    // The index is copied into each thread because the loop changes it while they run. The
    // container and the counter are shared by reference, and the joins below keep them alive long
    // enough.
    for (int i = 0; i < count; ++i)
        runs.emplace_back([&, i] {
            if (complete(container, {"--task", "t" + std::to_string(i), "--column", "done"}).exitStatus == 0)
                ++succeeded;
        });
    for (auto& run : runs) run.join();
    EXPECT_EQ(succeeded.load(), count);
    auto snapshot = TaskSnapshot::load(container.shared());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->tasks, (std::vector<WidgetTask>{bareTask("keep")}));
    // Removing a task is not a refresh, so the snapshot keeps the time it was saved with.
    EXPECT_EQ(snapshot->fetchedAt, Instant{7});
}

}  // namespace
