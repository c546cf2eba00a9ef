/*
 * Pins the exact text of the host's stderr lines by feeding hand-built entries and failures
 * straight to the functions that build them, with no host or network running.
 */
#include "widget/host/widget-outcome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The zero instant and the absent third field are fillers: the outcome is built from content and
// cause alone.
TasksEntry entryOf(WidgetContent content, std::optional<std::string> cause = std::nullopt) {
    return TasksEntry{Instant{0}, std::move(content), std::nullopt, std::move(cause)};
}

// TasksContent's second field marks the list stale in the fourth case, whose cause has brackets of
// its own, hence the double one at the end.
TEST(WidgetOutcome, SaysWhatTheWidgetShowsAndWhy) {
    struct Case {
        TasksEntry entry;
        std::string outcome;
    } cases[] = {
        {entryOf(TasksContent{}), "up to date"},
        {entryOf(SignedOutContent{}, "no session: missing"), "signed out (no session: missing)"},
        {entryOf(UnavailableContent{}, "GET http://b/api/workspaces: HTTP 503"),
         "unavailable (GET http://b/api/workspaces: HTTP 503)"},
        {entryOf(TasksContent{{}, Instant{5}}, "Couldn't connect to server (curl 7)"),
         "showing the cached list (Couldn't connect to server (curl 7))"},
        {entryOf(UnavailableContent{}), "unavailable"},
    };
    for (const auto& c : cases) EXPECT_EQ(entryOutcome(c.entry), c.outcome);
}

// The cause counts too: from (a) to (b) a line comes although both are unavailable, and recovery
// gets one as well.
TEST(WidgetOutcome, ALineOnlyWhenTheOutcomeOrItsCauseChanges) {
    EXPECT_EQ(outcomeChangeLine("small", upToDateOutcome, upToDateOutcome), std::nullopt);
    EXPECT_EQ(outcomeChangeLine("small", "unavailable (a)", "unavailable (a)"), std::nullopt);
    EXPECT_EQ(outcomeChangeLine("small", "unavailable (a)", "unavailable (b)"),
              "quelt-widgets: small: unavailable (b)");
    EXPECT_EQ(outcomeChangeLine("large", "signed out", upToDateOutcome), "quelt-widgets: large: up to date");
}

// The empty cause in the last case leaves no brackets behind, just as an absent one would.
TEST(WidgetOutcome, AFailedActionIsOneLineWithItsCause) {
    EXPECT_EQ(failedActionLine({"k1", "done"}, {QueltError::unavailable, "PATCH http://b/api/cards/k1: HTTP 503"}),
              "quelt-widgets: task \"k1\" not marked done: unavailable (PATCH http://b/api/cards/k1: HTTP 503)");
    EXPECT_EQ(failedActionLine({"k1", "done"}, {QueltError::signedOut, "no session: missing"}),
              "quelt-widgets: task \"k1\" not marked done: signed out (no session: missing)");
    // An id from the backend cannot start a line of its own.
    EXPECT_EQ(failedActionLine({"a\nquelt-widgets: b", "done"}, {QueltError::unavailable, ""}),
              "quelt-widgets: task \"a\\nquelt-widgets: b\" not marked done: unavailable");
}

}  // namespace
