#include "widget/host/widget-board.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

WidgetTask task(std::string id, std::optional<std::string> doneColumn) {
    WidgetTask t;
    t.id = std::move(id);
    t.title = "t";
    t.doneColumnId = std::move(doneColumn);
    return t;
}

TasksEntry entryWith(std::vector<WidgetTask> tasks) {
    return TasksEntry{Instant{1}, TasksContent{std::move(tasks), std::nullopt}, std::nullopt};
}

// Draws one toggle per task that has a done column; marks the pending one.
DrawnWidget drawToggles(const TasksEntry& entry, std::size_t, const std::optional<CompleteTaskIntent>& pending) {
    DrawnWidget drawn;
    for (const auto& t : std::get<TasksContent>(entry.content).tasks) {
        if (!t.doneColumnId) continue;
        CompleteTaskIntent intent{t.id, *t.doneColumnId};
        drawn.html += (pending == intent ? "[x " : "[ ") + t.id + "]";
        drawn.toggles.push_back(intent);
    }
    return drawn;
}

struct BoardTest : testing::Test {
    WidgetBoard board;
    void SetUp() override {
        board.draw = drawToggles;
        resetBoard(board, 2);
        showEntry(board, 0, entryWith({task("a", "done"), task("b", std::nullopt), task("c", "done2")}));
    }
};

TEST_F(BoardTest, ClaimBindsToADrawnToggleAndShowsItPending) {
    auto before = currentFrame(board, 0);
    EXPECT_EQ(before.html, "[ a][ c]");
    auto claimed = claimToggle(board, 0, before.version, 1);
    ASSERT_EQ(claimed.claim, ToggleClaim::accepted);
    EXPECT_EQ(*claimed.intent, (CompleteTaskIntent{"c", "done2"}));
    auto after = currentFrame(board, 0);
    EXPECT_EQ(after.html, "[ a][x c]");
    EXPECT_GT(after.version, before.version);
}

TEST_F(BoardTest, RefusesTogglesItNeverDrew) {
    auto version = currentFrame(board, 0).version;
    struct Case {
        std::size_t widget;
        std::uint64_t version;
        std::size_t toggle;
    } cases[] = {
        {0, version, 2},      // beyond the drawn toggles
        {0, version + 1, 0},  // a drawing that never happened
        {1, 0, 0},            // a widget with nothing drawn
        {7, version, 0},      // no such widget
    };
    for (auto c : cases) {
        EXPECT_EQ(claimToggle(board, c.widget, c.version, c.toggle).claim, ToggleClaim::unknownToggle);
    }
    EXPECT_FALSE(board.widgets[0].pending);
}

TEST_F(BoardTest, OneActionAtATimeAndReleaseRestoresTheToggle) {
    auto version = currentFrame(board, 0).version;
    ASSERT_EQ(claimToggle(board, 0, version, 0).claim, ToggleClaim::accepted);
    EXPECT_EQ(claimToggle(board, 0, version + 1, 1).claim, ToggleClaim::busy);
    releaseToggle(board, 0);
    EXPECT_EQ(currentFrame(board, 0).html, "[ a][ c]");
}

TEST_F(BoardTest, AClickOnTheDrawingJustReplacedStillCounts) {
    auto old = currentFrame(board, 0).version;
    showEntry(board, 0, entryWith({task("a", "done"), task("c", "done2")}));
    EXPECT_EQ(claimToggle(board, 0, old, 1).claim, ToggleClaim::accepted);
}

TEST_F(BoardTest, NewEntryEndsThePendingToggle) {
    auto version = currentFrame(board, 0).version;
    ASSERT_EQ(claimToggle(board, 0, version, 0).claim, ToggleClaim::accepted);
    showEntry(board, 0, entryWith({task("c", "done2")}));
    EXPECT_EQ(currentFrame(board, 0).html, "[ c]");
}

TEST_F(BoardTest, WaitersWakeOnNewFramesAndOnClose) {
    auto seen = currentFrame(board, 0).version;
    std::thread shower{[&] { showEntry(board, 0, entryWith({task("z", "d")})); }};
    auto frame = waitForFrame(board, 0, seen, std::chrono::seconds(10));
    shower.join();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->html, "[ z]");
    std::thread closer{[&] { closeBoard(board); }};
    EXPECT_FALSE(waitForFrame(board, 0, frame->version, std::chrono::seconds(10)));
    closer.join();
}

}  // namespace
