#pragma once
// Talks to the backend as the signed-in user, with the session's cookie only. Every failure is a
// QueltError with its cause: 401 is signedOut, everything else unavailable. Nothing is retried,
// stored or logged. Operations block the calling thread; a stop request cancels their transfers,
// which then fail as unavailable. Any number may run at once, on one client or on several.

#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "widget/backend/http-engine.h"
#include "widget/backend/transfer-group.h"
#include "widget/records/quelt-error.h"
#include "widget/records/quelt-session.h"
#include "widget/records/widget-task.h"
#include "widget/records/widget-timer.h"

inline constexpr int tasksPerWorkspace = 50;  // what each workspace's request asks for: the wire limit

// One refresh stays small whatever the backend answers; past any of these it fails as unavailable.
// The widget shows the first rows of one list merged by due date and counts what is due; a user in
// 200 workspaces with 50 tasks each (10,000 tasks, some 4 MB on the wire and in memory) is well past
// what it can show, yet every workspace must be read to know which tasks come first.
inline constexpr std::size_t maxWorkspaces = 200;
inline constexpr std::size_t maxTasks = maxWorkspaces * tasksPerWorkspace;
// 50 tasks take 20-40 KB; 1 MB leaves room for members the widget ignores, and keeps one parse
// (up to ~20 times its bytes for the worst-shaped JSON) far from the refresh's memory bound.
inline constexpr std::size_t maxAnswerBytes = 1024 * 1024;
// All answers of one refresh together: twice the 10,000 tasks at a generous 800 bytes each.
inline constexpr std::size_t maxRefreshBytes = 16 * 1024 * 1024;
struct QueltClient {
    HttpEngine& engine;  // the program's, handed down
    QueltSession session;
    // One refresh, one stall clock and one byte budget: every request of this client (and of its
    // copies) gives up when none of them has made progress for the stall limit, and the one whose
    // answer would take all answers past maxRefreshBytes fails. A client serves one refresh.
    std::shared_ptr<TransferWatch> watch = makeTransferWatch(maxRefreshBytes);

    // Every workspace's tasks, fetched at the same time and merged by due date. The first failure
    // to arrive ends the call; the other requests are cancelled and waited for first. More than
    // maxWorkspaces workspaces or maxTasks tasks fail before (or instead of) taking them in.
    [[nodiscard]] QueltResult<std::vector<WidgetTask>> myTasks(std::stop_token stop = {}) const;
    // The running timer on the local clock; absent (not a failure) when none runs.
    [[nodiscard]] QueltResult<std::optional<WidgetTimer>> runningTimer(std::stop_token stop = {}) const;
    // The same in two steps, for a caller that waits on other requests meanwhile: the request
    // started in `group` (nothing is started when no request URL can be built), then its answer read.
    void startRunningTimer(TransferGroup& group) const;
    [[nodiscard]] QueltResult<std::optional<WidgetTimer>> runningTimerFrom(HttpResult answer) const;
    // Moves the task into the column; success needs a 2xx answer with a "data" member.
    [[nodiscard]] QueltResult<void> complete(std::string_view taskId, std::string_view columnId,
                                             std::stop_token stop = {}) const;
};
