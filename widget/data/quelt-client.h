#pragma once
// Talks to the backend as the signed-in user, with the session's cookie only. Every failure is a
// QueltError: 401 is signedOut, everything else unavailable. Nothing is retried, stored or logged.
// Operations block the calling thread; a stop request cancels their transfers, which then fail as
// unavailable. Any number may run at once, on one client or on several.

#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "widget/data/http-engine.h"
#include "widget/data/quelt-error.h"
#include "widget/data/quelt-session.h"
#include "widget/data/widget-task.h"
#include "widget/data/widget-timer.h"

inline constexpr int tasksPerWorkspace = 50;

struct QueltClient {
    QueltSession session;
    // One refresh, one stall clock: every request of this client (and of its copies) gives up when
    // none of them has made progress for the stall limit.
    std::shared_ptr<TransferWatch> watch = makeTransferWatch();

    // Every workspace's tasks, fetched at the same time and merged by due date. The first failure
    // to arrive ends the call; the other requests are cancelled and waited for first.
    [[nodiscard]] QueltResult<std::vector<WidgetTask>> myTasks(std::stop_token stop = {}) const;
    // The running timer on the local clock; absent (not a failure) when none runs.
    [[nodiscard]] QueltResult<std::optional<WidgetTimer>> runningTimer(std::stop_token stop = {}) const;
    // Moves the task into the column; success needs a 2xx answer with a "data" member.
    [[nodiscard]] QueltResult<void> complete(std::string_view taskId, std::string_view columnId,
                                             std::stop_token stop = {}) const;
};
