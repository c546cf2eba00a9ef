// quelt-widgets complete against the real quelt-demo-backend: the card really leaves the list.
#include <gtest/gtest.h>

#include "testing/child-process.h"
#include "widget/records/entry-json.h"
#include "widget/records/task-snapshot.h"
#include "widget/records/testing/temp-container.h"

namespace {

using namespace std::chrono_literals;

// A demo backend for one test; its address is the first line it prints.
struct DemoBackend {
    // The origin is read only when this is set, so an empty origin stands for a failed start as
    // well as for a first line that did not come in time.
    std::optional<ChildProcess> process;
    std::string origin;
};

DemoBackend startDemoBackend(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUELT_DEMO_BACKEND_PATH);
    // Output is piped because the address is known only from what the backend prints: the tests
    // pass port 0 and so cannot know it beforehand.
    DemoBackend backend{startChild({.argv = arguments, .output = ChildStream::pipe}), {}};
    if (backend.process) backend.origin = readLineWithin(*backend.process, 10s).value_or("");
    return backend;
}

// Runs the timeline command as a process and decodes the first line of its output. A failed run,
// an undecodable line, no entries and content other than tasks all give an empty list, so callers
// have to check for empty before relying on the result.
std::vector<WidgetTask> timelineTasks(const TempContainer& container) {
    auto run = runChild(
        {.argv = {QUELT_WIDGETS_PATH, "timeline"}, .environment = {{"XDG_DATA_HOME", container.root.string()}}}, 60s);
    auto timeline = decodeTimeline(run.output.substr(0, run.output.find('\n')));
    if (!timeline || timeline->entries.empty()) return {};
    auto content = std::get_if<TasksContent>(&timeline->entries[0].content);
    return content ? content->tasks : std::vector<WidgetTask>{};
}

bool holds(const std::vector<WidgetTask>& tasks, const std::string& id) {
    return std::any_of(tasks.begin(), tasks.end(), [&](const WidgetTask& task) { return task.id == id; });
}

ChildResult complete(const TempContainer& container, const std::string& task, const std::string& column) {
    return runChild({.argv = {QUELT_WIDGETS_PATH, "complete", "--task", task, "--column", column},
                     .environment = {{"XDG_DATA_HOME", container.root.string()}}},
                    60s);
}

TEST(CompleteAgainstDemo, CompletedCardsLeaveTheListAndTheCache) {
    TempContainer container;
    // The backend writes its session file into the test's container, which is where the widget
    // processes look for the origin and cookie.
    auto backend = startDemoBackend({"--port", "0", "--session-file", container.file("widget-session.json").string()});
    ASSERT_FALSE(backend.origin.empty());
    // This run also fills the cache that the loop below loads and dereferences; completing a task
    // does not create one.
    auto before = timelineTasks(container);
    // Every task that can be completed, including ids with a blank, a slash and Cyrillic.
    std::vector<WidgetTask> completable;
    for (const auto& task : before)
        if (task.doneColumnId) completable.push_back(task);
    // Without a minimum, a list with nothing to complete would skip the loop and the test would
    // pass having checked nothing.
    ASSERT_GE(completable.size(), 3u);
    for (const auto& task : completable) {
        auto run = complete(container, task.id, *task.doneColumnId);
        EXPECT_EQ(run.exitStatus, 0) << task.id << ": " << run.errorOutput;
        EXPECT_FALSE(holds(TaskSnapshot::load(container.shared())->tasks, task.id)) << task.id;
    }
    auto after = timelineTasks(container);
    // Tasks without a done column must survive: with 5 tasks of which 3 are completable, 2 have to
    // remain.
    EXPECT_EQ(after.size(), before.size() - completable.size());
    for (const auto& task : completable) EXPECT_FALSE(holds(after, task.id)) << task.id;
}

TEST(CompleteAgainstDemo, FailuresMapToExitStatuses) {
    TempContainer container;
    // Only completing is set to fail, so the timeline can still fetch the tasks this test needs.
    auto backend = startDemoBackend(
        {"--port", "0", "--fail", "complete=500", "--session-file", container.file("widget-session.json").string()});
    ASSERT_FALSE(backend.origin.empty());
    auto tasks = timelineTasks(container);
    ASSERT_FALSE(tasks.empty());
    auto run = complete(container, tasks[0].id, "any");
    EXPECT_EQ(run.exitStatus, 4);
    // perform returns the backend's failure before it reaches the cache removal, so the task is
    // still there.
    EXPECT_TRUE(holds(TaskSnapshot::load(container.shared())->tasks, tasks[0].id));

    // The origin stays the same and only the cookie changes. The result turns from 4 to 3, so the
    // refused cookie takes precedence over the failure set for completing.
    container.writeSession(backend.origin, "quelt_session=wrong");
    EXPECT_EQ(complete(container, tasks[0].id, "any").exitStatus, 3);
}

}  // namespace
