#include "widget/host/timeline-scheduler.h"

#include <gtest/gtest.h>

namespace {

TEST(TakeDueWidgets, PicksPendingAndReachedOnly) {
    std::vector<ScheduledWidget> widgets(4);
    widgets[0].reloadPending = true;
    widgets[1] = {Instant{100}, false, false, 1};
    widgets[2] = {Instant{200}, false, false, 1};
    widgets[3] = {std::nullopt, true, true, 1};  // still fetching: a pending reload waits for it
    auto due = takeDueWidgets(widgets, Instant{100});
    EXPECT_EQ(due, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(widgets[0].fetching && widgets[1].fetching);
    EXPECT_FALSE(widgets[1].reloadAfter);
    EXPECT_EQ(nextReloadInstant(widgets), Instant{200});
}

TEST(NextReloadInstant, AbsentWhileNothingWaits) {
    std::vector<ScheduledWidget> widgets(2);
    widgets[0].fetching = true;
    EXPECT_FALSE(nextReloadInstant(widgets));
}

// One widget through a sequence of events, each a step of (state, now): which steps fetch.
TEST(TimelineSchedule, FetchesAtButNotBeforeTheInstantAndFoldsRequests) {
    enum Event { look, arrive, request };
    struct Step {
        Event event;
        double at;     // now, or the reload instant that arrives
        bool fetches;  // a look that starts a fetch
        const char* what;
    } steps[] = {
        {look, 0, true, "the first timeline at once"},
        {look, 1, false, "one at a time"},
        {arrive, 100, false, "reload at 100"},
        {look, 99.999, false, "not before the instant"},
        {look, 100, true, "at the instant"},
        {request, 0, false, "requests while fetching..."},
        {request, 0, false, "...fold..."},
        {request, 0, false, "...into one"},
        {look, 101, false, "still fetching"},
        {arrive, 5000, false, "arrives"},
        {look, 102, true, "the folded request, long before the instant"},
        {arrive, 5000, false, "arrives"},
        {look, 103, false, "nothing pending"},
        {request, 0, false, "a request while idle"},
        {look, 104, true, "fetches at once"},
        {look, 105, false, "and only once"},
    };
    std::vector<ScheduledWidget> widgets(1);
    for (const auto& step : steps) {
        switch (step.event) {
        case look:
            EXPECT_EQ(!takeDueWidgets(widgets, Instant{step.at}).empty(), step.fetches) << step.what;
            break;
        case arrive:
            finishFetch(widgets, 0, Instant{step.at});
            break;
        case request:
            requestReloadAll(widgets);
            break;
        }
    }
    EXPECT_EQ(widgets[0].fetches, 4u);
}

}  // namespace
