/*
 * Plays reload rounds through a schedule with made-up instants, without a clock or a real fetch.
 * takeDueRound starts a round when one is due and something is shown, finishRound ends it with the
 * next reload instant, and requestReload asks for a round before that instant.
 */
#include "widget/host/timeline-scheduler.h"

#include <gtest/gtest.h>

namespace {

// The request makes a round due at 1, long before 100, and starting that round takes the known
// instant away until finishRound brings another.
TEST(RefreshSchedule, NextReloadInstantIsAbsentWhileARoundIsUnderWay) {
    RefreshSchedule schedule;
    EXPECT_FALSE(nextReloadInstant(schedule));  // none known yet
    ASSERT_TRUE(takeDueRound(schedule, Instant{0}, true));
    finishRound(schedule, Instant{100});
    EXPECT_EQ(nextReloadInstant(schedule), Instant{100});
    requestReload(schedule);
    ASSERT_TRUE(takeDueRound(schedule, Instant{1}, true));
    EXPECT_FALSE(nextReloadInstant(schedule));
}

// The rounds through a sequence of events, each a step of (state, now, shown): which looks fetch.
TEST(RefreshSchedule, FetchesAtButNotBeforeTheInstantOnlyWhileShownAndFoldsRequests) {
    // `hidden` is a look with nothing shown. `request` ignores `at`, and for `arrive` it is the
    // instant handed to finishRound, not the time of arrival.
    enum Event { look, hidden, arrive, request };
    struct Step {
        Event event;
        double at;     // now, or the reload instant that arrives
        bool fetches;  // a look that starts a round
        const char* what;
    } steps[] = {
        {hidden, 0, false, "nothing shown: the first round waits"},
        {hidden, 50, false, "still nothing shown"},
        {look, 60, true, "a page opens: the first round at once"},
        {look, 61, false, "one at a time"},
        {arrive, 100, false, "reload at 100"},
        {look, 99.999, false, "not before the instant"},
        {look, 100, true, "at the instant"},
        {request, 0, false, "requests while fetching..."},
        {request, 0, false, "...fold..."},
        {request, 0, false, "...into one"},
        {look, 101, false, "still fetching"},
        {arrive, 5000, false, "arrives"},
        {look, 102, true, "the folded request, long before the instant"},
        {arrive, 200, false, "arrives"},
        {look, 103, false, "nothing pending"},
        {hidden, 300, false, "the instant passes with nothing shown"},
        {request, 0, false, "and a request comes"},
        {hidden, 301, false, "still nothing shown"},
        {look, 400, true, "shown again: one round at once"},
        {arrive, 1300, false, "arrives"},
        {request, 0, false, "a request while idle"},
        {look, 401, true, "fetches at once"},
        {look, 402, false, "and only once"},
    };
    // One schedule runs through the whole table, so a row's result depends on the rows above it.
    RefreshSchedule schedule;
    for (const auto& step : steps) {
        switch (step.event) {
        case look:
        case hidden:
            EXPECT_EQ(takeDueRound(schedule, Instant{step.at}, step.event == look), step.fetches) << step.what;
            break;
        case arrive:
            finishRound(schedule, Instant{step.at});
            break;
        case request:
            requestReload(schedule);
            break;
        }
    }
    // The looks at 60, 100, 102, 400 and 401. Three requests during one fetch added a single
    // round, and the instant 200 passing while hidden shared the round at 400 with a request.
    EXPECT_EQ(schedule.rounds, 5u);
}

}  // namespace
