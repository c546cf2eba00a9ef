// The quelt-widgets binary itself, run as a process against a backend inside this test.
#include <gtest/gtest.h>

#include "testing/child-process.h"
#include "widget/data/entry-json.h"
#include "widget/data/task-snapshot.h"
#include "widget/data/tasks-provider.h"
#include "widget/data/testing/fake-backend.h"
#include "widget/data/testing/temp-container.h"

namespace {

// Runs the binary with its data home inside the container. The variable is set after the caller's
// map arrives, so it replaces any value given there.
ChildResult quelt(const TempContainer& container, std::vector<std::string> arguments,
                  std::map<std::string, std::optional<std::string>> environment = {}) {
    environment["XDG_DATA_HOME"] = container.root.string();
    arguments.insert(arguments.begin(), QUELT_WIDGETS_PATH);
    return runChild({.argv = arguments, .environment = environment}, std::chrono::seconds(60));
}

// Checks that the output ends in a newline and strips just one, so a second one would stay in the
// text given to the decoder.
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
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");
    // The session's cookie value must not reach the printed timeline.
    EXPECT_EQ(run.output.find("never-printed"), std::string::npos);
    auto timeline = decodeTimeline(withoutNewline(run.output));
    ASSERT_TRUE(timeline) << run.output;
    ASSERT_EQ(timeline->entries.size(), 1u);
    const auto& entry = timeline->entries[0];
    auto content = std::get_if<TasksContent>(&entry.content);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->tasks.size(), 1u);
    // Instants count seconds from the start of 2001 in UTC: 8838 days of 86400 seconds plus
    // 34200.25 for 09:30:00.25 make 763637400.25.
    EXPECT_EQ(content->tasks[0].dueAt, Instant{763637400.25});
    // Recomputed from the printed entry's own date, as the test does not set the child's clock,
    // and in the zone the child was given as TZ.
    EXPECT_EQ(timeline->reloadAfter, reloadInstant(entry.date, *Calendar::named("Europe/Berlin")));
    // The raw text is checked too, because the decoded value does not show how the number was
    // written.
    EXPECT_NE(run.output.find(R"("dueAt":763637400.25,)"), std::string::npos);
    EXPECT_TRUE(TaskSnapshot::load());
}

TEST(QueltWidgetsCommand, PlaceholderAndPreviewWithoutSession) {
    TempContainer container;
    // Neither command has a session or a backend here, yet both must print an entry with six
    // tasks.
    for (auto arguments : {std::vector<std::string>{"placeholder"}, std::vector<std::string>{"snapshot", "--preview"}}) {
        auto run = quelt(container, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        auto entry = decodeEntry(withoutNewline(run.output));
        ASSERT_TRUE(entry) << run.output;
        auto content = std::get_if<TasksContent>(&entry->content);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->tasks.size(), 6u);
    }
    // Without the flag the same command reports the signed-out state, which still counts as
    // success.
    auto run = quelt(container, {"snapshot"});
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(decodeEntry(withoutNewline(run.output))->content, WidgetContent{SignedOutContent{}});
}

TEST(QueltWidgetsCommand, WrongArgumentsExitTwo) {
    TempContainer container;
    // In order: no command, an unknown one, an extra argument, a misspelt flag, and the snapshot
    // command's flag given to timeline.
    for (auto arguments : {std::vector<std::string>{}, {"nonsense"}, {"placeholder", "x"}, {"snapshot", "--previewx"},
                           {"timeline", "--preview"}}) {
        auto run = quelt(container, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        // The usage text goes to standard error alone, so a program reading standard output never
        // gets it in place of an entry.
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errorOutput.find("usage: quelt-widgets"), std::string::npos);
    }
}

}  // namespace
