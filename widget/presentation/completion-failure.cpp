/*
 * Words a failed completion for the row and for the announcement, and finds the failure that
 * belongs to a task. Signed out has its own wording; other errors ask to try later.
 */
#include "widget/presentation/completion-failure.h"

std::string_view failedCompletionNote(QueltError error) {
    return error == QueltError::signedOut ? "Не отмечена: войдите в Quelt" : "Не отмечена: попробуйте позже";
}

std::string failedCompletionAnnouncement(std::string_view title, QueltError error) {
    std::string out = "Задача «" + std::string{title} + "» не отмечена выполненной: ";
    out += error == QueltError::signedOut ? "войдите в приложение Quelt." : "попробуйте позже.";
    return out;
}

// The first match wins, by task id alone; the rest of the intent is not compared.
std::optional<QueltError> completionFailure(const std::vector<FailedToggle>& failures, std::string_view taskId) {
    for (const auto& failure : failures)
        if (failure.intent.taskId == taskId) return failure.error;
    return std::nullopt;
}
