// quelt-widgets timeline against the real quelt-demo-backend, both as processes.
#include <gtest/gtest.h>

#include "testing/child-process.h"
#include "widget/records/entry-json.h"
#include "widget/records/task-snapshot.h"
#include "widget/records/testing/temp-container.h"

namespace {

// The two processes meet through the container: the backend is told to put its session file there,
// and the widget command finds it through XDG_DATA_HOME. Each test starts the backend itself,
// because the options differ.
struct DemoFixture : ::testing::Test {
    TempContainer container;
    std::optional<ChildProcess> backend;
    std::string origin;  // the first line the backend prints

    void startBackend(std::vector<std::string> options = {}) {
        options.insert(options.begin(), QUELT_DEMO_BACKEND_PATH);
        // The fixed options go last, so a test passes just its own. Port 0 picks a free port.
        options.insert(options.end(),
                       {"--port", "0", "--session-file", container.file("widget-session.json").string()});
        backend = startChild({.argv = options, .output = ChildStream::pipe});
        ASSERT_TRUE(backend);
        // Reading the first line also waits until the backend is up. A timeout gives an empty
        // origin, which fails the check below.
        origin = readLineWithin(*backend, std::chrono::seconds(10)).value_or("");
        ASSERT_TRUE(origin.starts_with("http://127.0.0.1:"));
    }

    std::optional<TasksEntry> timeline() {
        auto run = runChild(
            {.argv = {QUELT_WIDGETS_PATH, "timeline"}, .environment = {{"XDG_DATA_HOME", container.root.string()}}},
            std::chrono::seconds(60));
        EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
        // Without a line feed find() gives npos, and substr then takes the whole output.
        auto parsed = decodeTimeline(run.output.substr(0, run.output.find('\n')));
        if (!parsed || parsed->entries.size() != 1) return std::nullopt;
        return parsed->entries[0];
    }
};

// Null for a missing entry and for one of another kind. The pointer leads into `entry`, so the
// result for a temporary is good for a null check and no more.
const TasksContent* tasksOf(const std::optional<TasksEntry>& entry) {
    return entry ? std::get_if<TasksContent>(&entry->content) : nullptr;
}

TEST_F(DemoFixture, FreshEntryWithTimerAndCache) {
    startBackend();
    auto entry = timeline();
    auto content = tasksOf(entry);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->stale);
    EXPECT_GE(content->tasks.size(), 10u);
    // Ordered by due date, undated last.
    bool undatedSeen = false;
    // The flag stays set once an undated task is seen, so due dates 5, 7, none pass while 5, none,
    // 7 fail at the last.
    for (std::size_t i = 0; i < content->tasks.size(); ++i) {
        const auto& task = content->tasks[i];
        if (!task.dueAt) undatedSeen = true;
        EXPECT_FALSE(undatedSeen && task.dueAt) << task.id;
        if (i > 0 && task.dueAt && content->tasks[i - 1].dueAt) {
            EXPECT_LE(*content->tasks[i - 1].dueAt, *task.dueAt);
        }
    }
    ASSERT_TRUE(entry->timer);
    // A later start would make the worked time at the entry's date negative.
    EXPECT_LE(entry->timer->countedSince, entry->date);
    auto cache = TaskSnapshot::load(container.shared());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->tasks, content->tasks);
}

TEST_F(DemoFixture, WrongCookieIsSignedOutAndKeepsTheCache) {
    startBackend();
    ASSERT_TRUE(tasksOf(timeline()));
    auto cacheBefore = container.read(cacheFileName);
    // The origin is still live, so only the cookie can turn the answer into signed out.
    container.writeSession(origin, "quelt_session=stolen");
    auto entry = timeline();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(std::holds_alternative<SignedOutContent>(entry->content));
    EXPECT_EQ(container.read(cacheFileName), cacheBefore);
}

TEST_F(DemoFixture, FailingWorkspaceServesTheCacheAsStale) {
    startBackend();
    ASSERT_TRUE(tasksOf(timeline()));
    auto cached = TaskSnapshot::load(container.shared());
    ASSERT_TRUE(cached);
    // A new backend (and session) where one workspace fails; the cache is the earlier one.
    stopChild(*backend);
    // Overwrites the session file in the same container, while the cache of the first run stays.
    startBackend({"--fail", "tasks:ws-marketing=503"});
    auto entry = timeline();
    auto content = tasksOf(entry);
    ASSERT_TRUE(content);
    // The entry carries the instant of the earlier fetch and the whole earlier list, not a partial
    // list from the workspaces that did answer.
    EXPECT_EQ(content->stale, cached->fetchedAt);
    EXPECT_EQ(content->tasks, cached->tasks);
    EXPECT_FALSE(entry->timer);
}

TEST_F(DemoFixture, TimerFailingAloneKeepsTheEntryFresh) {
    startBackend({"--fail", "timer=500"});
    auto entry = timeline();
    ASSERT_TRUE(tasksOf(entry));
    EXPECT_FALSE(tasksOf(entry)->stale);
    EXPECT_FALSE(entry->timer);
}

}  // namespace
