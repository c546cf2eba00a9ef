#pragma once
// What every placed widget shows right now: its entry, the drawn page fragment with a version
// that pages wait on, and the toggles that fragment holds. A toggle post is honoured only when it
// names a toggle of the current or the previous drawing of that widget. A clicked toggle stays on,
// its row pending, until its own action ends, whatever entries arrive meanwhile; after a success
// it stays on until the next entry (which no longer holds the task); after a failure it shows off
// with why, for a few seconds. The host's loop thread owns the board: nothing here locks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "widget/actions/complete-task-intent.h"
#include "widget/records/quelt-error.h"
#include "widget/records/tasks-entry.h"
#include "widget/presentation/entry-html.h"

struct DrawnWidget {
    std::string html;
    std::vector<CompleteTaskIntent> toggles;  // in the order of their indices in the html
};

using BoardClock = std::chrono::steady_clock;

// How long a failed click says so in its row.
inline constexpr std::chrono::seconds failureShownFor{6};

// How the toggles of a drawing look: those clicked whose outcome does not show yet (on, their row
// pending), and the clicks that failed lately (off, their row saying why).
struct ToggleLooks {
    std::vector<CompleteTaskIntent> on;
    std::vector<FailedToggle> failed;
};

// Draws an entry for the widget at an index.
using WidgetDrawer = std::function<DrawnWidget(const TasksEntry& entry, std::size_t index, const ToggleLooks& looks)>;

struct ShownFailure {
    FailedToggle toggle;
    BoardClock::time_point until;  // then it is dropped
};

struct BoardWidget {
    std::optional<TasksEntry> entry;
    std::vector<CompleteTaskIntent> pending;    // clicked: the action waits or runs
    std::vector<CompleteTaskIntent> completed;  // the action succeeded; on until the next entry
    std::vector<ShownFailure> failed;           // the action failed; shown until its time is up
    std::uint64_t version = 0;
    DrawnWidget drawn;
    std::vector<CompleteTaskIntent> previousToggles;
};

struct WidgetBoard {
    WidgetDrawer draw;
    std::vector<BoardWidget> widgets;
};

struct WidgetFrame {
    std::uint64_t version = 0;
    std::string html;
};

void resetBoard(WidgetBoard& board, std::size_t widgetCount);
// Shows a new entry; toggles whose action still runs stay pending.
void showEntry(WidgetBoard& board, std::size_t index, TasksEntry entry);
[[nodiscard]] WidgetFrame currentFrame(const WidgetBoard& board, std::size_t index);
// Grows with every drawing of any widget: what a stream compares to know it may have news.
[[nodiscard]] std::uint64_t drawingsSoFar(const WidgetBoard& board);

enum class ToggleClaim {
    accepted,        // a new click: run its action
    alreadyPending,  // that toggle's action is already on its way: nothing more to run
    unknownToggle,
};

struct ClaimedToggle {
    ToggleClaim claim = ToggleClaim::unknownToggle;
    std::optional<CompleteTaskIntent> intent;
};
// Binds a click to a toggle the host drew (drawing `version`, toggle `toggleIndex`) and shows it
// as on with its row pending (a failure it showed goes, in every widget). Clicks on other toggles
// meanwhile are claimed too, each for an action of its own.
[[nodiscard]] ClaimedToggle claimToggle(WidgetBoard& board, std::size_t index, std::uint64_t version,
                                        std::size_t toggleIndex);
// The toggle's action ended, in every widget that shows it pending. Failed: the toggle shows off
// again with why until `now` + failureShownFor, and the task stays, to be tried again.
void finishToggle(WidgetBoard& board, const CompleteTaskIntent& intent, const QueltResult<void>& outcome,
                  BoardClock::time_point now);
// Drops the failures whose time is up, redrawing their widgets; the time the next one is due.
std::optional<BoardClock::time_point> dropShownFailures(WidgetBoard& board, BoardClock::time_point now);
