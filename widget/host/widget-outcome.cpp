/*
 * Turns an entry or a failed action into one short text, with its cause in brackets; a round's
 * text is compared with the previous one to decide whether it is said.
 */
#include "widget/host/widget-outcome.h"

#include <variant>

#include "common/json-text.h"

namespace {

[[nodiscard]] std::string withCause(std::string what, const std::optional<std::string>& cause) {
    if (cause && !cause->empty()) what += " (" + *cause + ")";
    return what;
}

}  // namespace

std::string entryOutcome(const TasksEntry& entry) {
    // Both checks must come before std::get, which throws when the entry holds no TasksContent.
    if (std::holds_alternative<SignedOutContent>(entry.content)) return withCause("signed out", entry.cause);
    if (std::holds_alternative<UnavailableContent>(entry.content)) return withCause("unavailable", entry.cause);
    if (std::get<TasksContent>(entry.content).stale) return withCause("showing the cached list", entry.cause);
    return std::string{upToDateOutcome};
}

std::optional<std::string> outcomeChangeLine(std::string_view widget, std::string_view previous,
                                             std::string_view next) {
    // The cause is part of the compared text, so a cause worded differently each round would bring
    // a line each round.
    if (previous == next) return std::nullopt;
    return "quelt-widgets: " + std::string{widget} + ": " + std::string{next};
}

std::string failedActionLine(const CompleteTaskIntent& intent, const QueltFailure& failure) {
    std::string line = "quelt-widgets: task ";
    appendJsonString(line, intent.taskId);
    line += " not marked done: ";
    // Every kind but signedOut reads as unavailable.
    auto kind = failure.kind == QueltError::signedOut ? "signed out" : "unavailable";
    std::optional<std::string> cause = failure.cause;
    return withCause(line + kind, cause);
}
