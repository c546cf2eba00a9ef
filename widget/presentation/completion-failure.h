#pragma once
// A click on a task's circle whose completion failed, as the host hands it back to be drawn: the
// task's row stays, says in a few words that it was not marked done and what to do, and that is
// announced once. The host drops it after a while and draws again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget/actions/complete-task-intent.h"
#include "widget/records/quelt-error.h"

struct FailedToggle {
    CompleteTaskIntent intent;
    QueltError error = QueltError::unavailable;
    friend bool operator==(const FailedToggle&, const FailedToggle&) = default;
};

// The row's line: "Не отмечена: войдите в Quelt" (signed out) or "Не отмечена: попробуйте позже".
[[nodiscard]] std::string_view failedCompletionNote(QueltError error);
// What is announced: the task by its title, and the same cause in a sentence.
[[nodiscard]] std::string failedCompletionAnnouncement(std::string_view title, QueltError error);
// The failure of a task's completion among `failures`, if its circle failed.
[[nodiscard]] std::optional<QueltError> completionFailure(const std::vector<FailedToggle>& failures,
                                                          std::string_view taskId);
