/*
 * Checks how clicks, outcomes, new entries and passing time change a board, with no host around
 * it. A stand-alone drawer turns each toggle into a short bracketed mark, so one string comparison
 * tells which toggles are on, off or failed. The tests pass in time points built from a fixed one,
 * so nothing sleeps. Versions are mostly read back from the current frame, because a successful
 * claim redraws and so moves the version on.
 */
#include "widget/host/widget-board.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Without a done column the task is drawn with no toggle.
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

// Draws one toggle per task that has a done column; marks those that are on ("x"), and those whose
// click failed ("!" when signed out, "?" otherwise).
DrawnWidget drawToggles(const TasksEntry& entry, std::size_t, const ToggleLooks& looks) {
    DrawnWidget drawn;
    for (const auto& t : std::get<TasksContent>(entry.content).tasks) {
        // A skipped task takes no toggle index: for a, b and c with no done column on b, toggle 1
        // is c.
        if (!t.doneColumnId) continue;
        CompleteTaskIntent intent{t.id, *t.doneColumnId};
        std::string mark = "[ ";
        if (std::ranges::find(looks.on, intent) != looks.on.end()) mark = "[x ";
        // Looked at after the "on" list, so a failure's mark would replace the x.
        for (const auto& failed : looks.failed)
            if (failed.intent == intent) mark = failed.error == QueltError::signedOut ? "[! " : "[? ";
        drawn.html += mark + t.id + "]";
        // Pushed in the same order as the marks are written, since a click names its toggle by
        // position in this list.
        drawn.toggles.push_back(intent);
    }
    return drawn;
}

const QueltResult<void> succeeded{};
const QueltResult<void> refused = failure(QueltError::unavailable, "PATCH http://b/api/cards/a: HTTP 503");
const auto now = BoardClock::time_point{} + std::chrono::hours{1};

struct BoardTest : testing::Test {
    WidgetBoard board;
    void SetUp() override {
        // The drawer has to be in place before showEntry, which calls it.
        board.draw = drawToggles;
        resetBoard(board, 2);
        // Brings widget 0 to version 1. Widget 1 has no entry and stays at version 0, with an
        // empty drawing.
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
    // A refused claim returns before it changes the widget.
    EXPECT_TRUE(board.widgets[0].pending.empty());
}

TEST_F(BoardTest, AClickOnAnotherToggleWhileOneRunsIsClaimedToo) {
    auto version = currentFrame(board, 0).version;
    ASSERT_EQ(claimToggle(board, 0, version, 0).claim, ToggleClaim::accepted);
    // The first claim redrew the widget once, so version + 1 is the current drawing.
    auto second = claimToggle(board, 0, version + 1, 1);
    ASSERT_EQ(second.claim, ToggleClaim::accepted);
    EXPECT_EQ(*second.intent, (CompleteTaskIntent{"c", "done2"}));
    EXPECT_EQ(currentFrame(board, 0).html, "[x a][x c]");
    // The same toggle again: its action is already on its way.
    EXPECT_EQ(claimToggle(board, 0, currentFrame(board, 0).version, 0).claim, ToggleClaim::alreadyPending);
}

TEST_F(BoardTest, AFailedActionShowsTheToggleOffAndItCanBeClickedAgain) {
    auto version = currentFrame(board, 0).version;
    ASSERT_EQ(claimToggle(board, 0, version, 0).claim, ToggleClaim::accepted);
    // The outcome is matched by intent, not by version or index, so the redraws since the click do
    // not matter.
    finishToggle(board, CompleteTaskIntent{"a", "done"}, refused, now);
    auto frame = currentFrame(board, 0);
    EXPECT_EQ(frame.html, "[? a][ c]");
    EXPECT_EQ(claimToggle(board, 0, frame.version, 0).claim, ToggleClaim::accepted);
    EXPECT_EQ(currentFrame(board, 0).html, "[x a][ c]");  // tried again: the failure no longer shows
}

// A failure shows with its kind for a few seconds, through new entries, then goes with a redraw.
TEST_F(BoardTest, AFailureShowsForAWhileThenGoes) {
    // Both toggles are claimed before either action ends, and each claim reads the version afresh
    // because the one before it redrew.
    ASSERT_EQ(claimToggle(board, 0, currentFrame(board, 0).version, 0).claim, ToggleClaim::accepted);
    ASSERT_EQ(claimToggle(board, 0, currentFrame(board, 0).version, 1).claim, ToggleClaim::accepted);
    finishToggle(board, CompleteTaskIntent{"a", "done"}, refused, now);
    finishToggle(board, CompleteTaskIntent{"c", "done2"}, failure(QueltError::signedOut, "no session"),
                 now + std::chrono::seconds{1});
    EXPECT_EQ(currentFrame(board, 0).html, "[? a][! c]");
    ASSERT_EQ(board.widgets[0].failed.size(), 2u);
    // Failures are kept in the order their actions ended, so c, which failed a second later, is at
    // index 1.
    EXPECT_EQ(board.widgets[0].failed[1].toggle, (FailedToggle{{"c", "done2"}, QueltError::signedOut}));
    showEntry(board, 0, entryWith({task("a", "done"), task("c", "done2")}));  // the reload after the action
    EXPECT_EQ(currentFrame(board, 0).html, "[? a][! c]");

    auto version = currentFrame(board, 0).version;
    // With failureShownFor at 6 s, a's failure ends at now + 6 s and c's at now + 7 s. A
    // millisecond before the first end nothing goes, and that end is returned as the next one due.
    EXPECT_EQ(dropShownFailures(board, now + failureShownFor - std::chrono::milliseconds{1}), now + failureShownFor);
    EXPECT_EQ(currentFrame(board, 0).version, version) << "nothing dropped, nothing redrawn";
    // The end itself counts as past: at now + 6 s a's failure goes, and c's now + 7 s is the next
    // one due.
    EXPECT_EQ(dropShownFailures(board, now + failureShownFor), now + std::chrono::seconds{1} + failureShownFor);
    EXPECT_EQ(currentFrame(board, 0).html, "[ a][! c]");
    // Both ends have passed by now, so there is no further time to wait for.
    EXPECT_EQ(dropShownFailures(board, now + std::chrono::minutes{1}), std::nullopt);
    EXPECT_EQ(currentFrame(board, 0).html, "[ a][ c]");
}

TEST_F(BoardTest, PendingLastsThroughNewEntriesUntilItsActionEnds) {
    auto version = currentFrame(board, 0).version;
    ASSERT_EQ(claimToggle(board, 0, version, 0).claim, ToggleClaim::accepted);
    // showEntry replaces the entry but leaves the pending list alone, so a is drawn on again.
    showEntry(board, 0, entryWith({task("a", "done"), task("c", "done2")}));  // an unrelated reload
    EXPECT_EQ(currentFrame(board, 0).html, "[x a][ c]");
    finishToggle(board, CompleteTaskIntent{"a", "done"}, succeeded, now);
    // Done: on until the entry that follows the action, which no longer holds the task.
    EXPECT_EQ(currentFrame(board, 0).html, "[x a][ c]");
    // A completed toggle is refused like a pending one, so a click before the next entry cannot
    // run the action twice.
    EXPECT_EQ(claimToggle(board, 0, currentFrame(board, 0).version, 0).claim, ToggleClaim::alreadyPending);
    showEntry(board, 0, entryWith({task("c", "done2")}));
    EXPECT_EQ(currentFrame(board, 0).html, "[ c]");
}

TEST_F(BoardTest, TheSameTaskClickedInTwoWidgetsRunsOnce) {
    showEntry(board, 1, entryWith({task("a", "done")}));
    ASSERT_EQ(claimToggle(board, 0, currentFrame(board, 0).version, 0).claim, ToggleClaim::accepted);
    // Not accepted, so no second action runs, yet widget 1 now holds the toggle as pending too and
    // gets the outcome below.
    EXPECT_EQ(claimToggle(board, 1, currentFrame(board, 1).version, 0).claim, ToggleClaim::alreadyPending);
    EXPECT_EQ(currentFrame(board, 1).html, "[x a]");
    finishToggle(board, CompleteTaskIntent{"a", "done"}, refused, now);
    EXPECT_EQ(currentFrame(board, 0).html, "[? a][ c]");
    EXPECT_EQ(currentFrame(board, 1).html, "[? a]");
    // Tried again in one widget: the failure goes from both.
    EXPECT_EQ(claimToggle(board, 1, currentFrame(board, 1).version, 0).claim, ToggleClaim::accepted);
    // Only the widget clicked turns its toggle on; the other one merely loses the failure mark.
    EXPECT_EQ(currentFrame(board, 0).html, "[ a][ c]");
    EXPECT_EQ(currentFrame(board, 1).html, "[x a]");
}

TEST_F(BoardTest, AClickOnTheDrawingJustReplacedStillCounts) {
    auto old = currentFrame(board, 0).version;
    showEntry(board, 0, entryWith({task("a", "done"), task("c", "done2")}));
    // The new entry made old + 1 current, so index 1 is looked up among the replaced drawing's
    // toggles, where it is c.
    EXPECT_EQ(claimToggle(board, 0, old, 1).claim, ToggleClaim::accepted);
}

}  // namespace
