// The quelt-widgets binary itself, run as a process against a backend inside this test.
#include <gtest/gtest.h>

#include "widget/data/entry-json.h"
#include "widget/data/task-snapshot.h"
#include "widget/data/tasks-provider.h"
#include "widget/data/testing/fake-backend.h"
#include "widget/data/testing/run-process.h"
#include "widget/data/testing/temp-container.h"

namespace {

ProcessResult quelt(const TempContainer& container, std::vector<std::string> arguments,
                    std::vector<std::pair<std::string, std::string>> environment = {}) {
    environment.emplace_back("XDG_DATA_HOME", container.root.string());
    return runProcess(QUELT_WIDGETS_PATH, arguments, environment);
}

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
    container.writeSession(backend.origin(), "sid=never-printed");
    auto run = quelt(container, {"timeline"}, {{"TZ", "Europe/Berlin"}});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("never-printed"), std::string::npos);
    auto timeline = decodeTimeline(withoutNewline(run.out));
    ASSERT_TRUE(timeline) << run.out;
    ASSERT_EQ(timeline->entries.size(), 1u);
    const auto& entry = timeline->entries[0];
    auto content = std::get_if<TasksContent>(&entry.content);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->tasks.size(), 1u);
    EXPECT_EQ(content->tasks[0].dueAt, Instant{763637400.25});
    EXPECT_EQ(timeline->reloadAfter, reloadInstant(entry.date, *Calendar::named("Europe/Berlin")));
    EXPECT_NE(run.out.find(R"("dueAt":763637400.25,)"), std::string::npos);
    EXPECT_TRUE(TaskSnapshot::load());
}

TEST(QueltWidgetsCommand, PlaceholderAndPreviewWithoutSession) {
    TempContainer container;
    for (auto arguments : {std::vector<std::string>{"placeholder"}, std::vector<std::string>{"snapshot", "--preview"}}) {
        auto run = quelt(container, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        auto entry = decodeEntry(withoutNewline(run.out));
        ASSERT_TRUE(entry) << run.out;
        auto content = std::get_if<TasksContent>(&entry->content);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->tasks.size(), 6u);
    }
    auto run = quelt(container, {"snapshot"});
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(decodeEntry(withoutNewline(run.out))->content, WidgetContent{SignedOutContent{}});
}

TEST(QueltWidgetsCommand, WrongArgumentsExitTwo) {
    TempContainer container;
    for (auto arguments : {std::vector<std::string>{}, {"nonsense"}, {"placeholder", "x"}, {"snapshot", "--previewx"},
                           {"timeline", "--preview"}}) {
        auto run = quelt(container, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: quelt-widgets"), std::string::npos);
    }
}

}  // namespace
