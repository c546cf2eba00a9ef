/*
 * Checks the sample and generated stores, along with card lookup, listing and completion. Times
 * are fixed instants passed in as now, and tests that depend on local days set a zone first, so
 * results do not follow the machine's clock. classify sorts due dates into buckets by its own
 * reckoning, and dueClasses collects the buckets a store covers for comparison with the expected
 * set.
 */
#include "tools/demo-backend/demo-store.h"

#include <gtest/gtest.h>

#include <set>

#include "tools/demo-backend/testing/time-fixtures.h"
#include "tools/demo-backend/demo-wire.h"

namespace {

enum class DueClass { overdue, earlierToday, laterToday, thisWeek, later, none };

// The tests run from earliest to latest, and each relies on the ones above having failed. A card
// due exactly now counts as laterToday.
DueClass classify(const std::optional<DemoStamp>& due, DemoTime now) {
    if (!due) return DueClass::none;
    // Weekdays count from Sunday as 1. Wednesday is 4, so (8 - 4) % 7 gives 4 days, and the week
    // ends at midnight 5 days ahead, as Monday begins. Sunday gives 0, which puts that limit at
    // the next midnight and leaves thisWeek empty.
    int daysToSunday = (8 - localWeekday(now)) % 7;
    if (due->at < startOfLocalDay(now)) return DueClass::overdue;
    if (due->at < now) return DueClass::earlierToday;
    if (due->at < startOfNextLocalDay(now)) return DueClass::laterToday;
    if (due->at < localTimeOfDay(now, daysToSunday + 1, 0, 0)) return DueClass::thisWeek;
    return DueClass::later;
}

// Records only which buckets occur, not how many cards fall into each.
std::set<DueClass> dueClasses(const DemoStore& store, DemoTime now) {
    std::set<DueClass> classes;
    for (const DemoWorkspace& workspace : store.workspaces) {
        for (const DemoBoard& board : workspace.boards) {
            for (const DemoCard& card : board.cards) classes.insert(classify(card.due, now));
        }
    }
    return classes;
}

TEST(DemoStore, SampleHasThreeWorkspacesAndEveryKindOfBoard) {
    ScopedZone moscow("Europe/Moscow");
    DemoStore store = sampleStore(utcTime(2025, 3, 12, 11, 0), TimerMode::runningWithOpenPause);
    ASSERT_EQ(store.workspaces.size(), 3u);
    std::set<std::string> colorKeys;
    int customColors = 0, uncoloured = 0, withoutDoneColumn = 0;
    for (const DemoWorkspace& workspace : store.workspaces) {
        for (const DemoBoard& board : workspace.boards) {
            if (!board.color) {
                // A board's color is absent, a custom "#" value of 7 characters, or else taken as
                // a key that must be in the table below.
                ++uncoloured;
            } else if (board.color->starts_with("#") && board.color->size() == 7) {
                ++customColors;
            } else {
                colorKeys.insert(*board.color);
            }
            if (!board.doneColumnId) ++withoutDoneColumn;
        }
    }
    std::set<std::string> table{"label-red",  "label-orange", "label-amber",  "label-green",
                                "label-teal", "label-blue",   "label-violet", "label-pink"};
    // Comparing whole sets fails on a missing key as well as on an unknown one; a key used by
    // several boards counts once.
    EXPECT_EQ(colorKeys, table);
    EXPECT_EQ(customColors, 1);
    EXPECT_EQ(uncoloured, 1);
    EXPECT_GE(withoutDoneColumn, 1);
}

TEST(DemoStore, SampleDueDatesCoverEveryBucketWhateverTheHour) {
    struct Case {
        const char* zone;
        DemoTime now;
        // False on Sundays, when no moment lies after today but still within the week. The sets
        // are compared for equality, so thisWeek must then be absent, not merely optional.
        bool weekPossible;
    };
    // The cases sit close to the edges of a day: at 23:59 one minute is left for laterToday, and
    // at 00:05 only five minutes have passed for earlierToday. The two clock-change days catch
    // code that takes a day to be 24 hours.
    for (Case c : {Case{"Europe/Moscow", utcTime(2025, 3, 12, 11, 0), true},         // Wednesday 14:00
                   Case{"Europe/Moscow", utcTime(2025, 3, 15, 17, 0), true},         // Saturday 20:00
                   Case{"Europe/Moscow", utcTime(2025, 3, 16, 20, 55), false},       // Sunday 23:55
                   Case{"Europe/Moscow", utcTime(2025, 3, 16, 21, 5), true},         // Monday 00:05
                   Case{"Europe/Berlin", utcTime(2025, 3, 30, 0, 30), false},        // Sunday of the DST change
                   Case{"America/New_York", utcTime(2025, 11, 3, 4, 59), false}}) {  // Sunday 23:59, a 25-hour day
        // Must be in place before sampleStore and classify run, since both work out local days.
        ScopedZone zone(c.zone);
        std::set<DueClass> expected{DueClass::overdue, DueClass::earlierToday, DueClass::laterToday, DueClass::later,
                                    DueClass::none};
        if (c.weekPossible) expected.insert(DueClass::thisWeek);
        EXPECT_EQ(dueClasses(sampleStore(c.now, TimerMode::none), c.now), expected)
            << c.zone << " " << formatTimestamp(c.now, TimestampStyle::localSeconds);
    }
}

TEST(DemoStore, SampleTimerHasClosedAndOpenPauses) {
    ScopedZone moscow("Europe/Moscow");
    DemoTime now = utcTime(2025, 3, 12, 11, 0);
    DemoStore store = sampleStore(now, TimerMode::runningWithOpenPause);
    ASSERT_TRUE(store.timer);
    ASSERT_TRUE(findCard(store, store.timer->cardId));
    int accepted = 0, otherClosed = 0, open = 0;
    for (const DemoPause& pause : store.timer->pauses) {
        // Pauses must begin strictly after the timer started and before now, and closed ones must
        // end after they begin.
        EXPECT_GT(pause.startedAt.at, store.timer->startedAt.at);
        EXPECT_LT(pause.startedAt.at, now);
        if (!pause.endedAt) {
            ++open;
        } else {
            EXPECT_LT(pause.startedAt.at, pause.endedAt->at);
            // The conditional yields one of the two counters itself, so the increment lands on
            // accepted or otherClosed.
            ++(pause.status == "ACCEPTED" ? accepted : otherClosed);
        }
    }
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(otherClosed, 1);
    EXPECT_EQ(open, 1);

    // In the plain running mode the timer may still have pauses, but each must be closed.
    DemoStore noAway = sampleStore(now, TimerMode::running);
    ASSERT_TRUE(noAway.timer);
    for (const DemoPause& pause : noAway.timer->pauses) EXPECT_TRUE(pause.endedAt);
    EXPECT_FALSE(sampleStore(now, TimerMode::none).timer);
}

// Reduces a store to one text for comparison: the workspaces, then each one's open cards. The
// limit is far above the sizes used here, so no list is cut. The timer is not added, which lets
// stores built with different timer modes compare equal.
std::string fingerprint(const DemoStore& store) {
    WireJson all = workspacesJson(store);
    for (const DemoWorkspace& workspace : store.workspaces) {
        all.push_back(myTasksJson(myOpenCards(workspace, 1'000'000)));
    }
    return dumpJson(all);
}

TEST(DemoStore, GeneratedDataHasTheAskedSizeAndIsTheSameEveryRun) {
    ScopedZone moscow("Europe/Moscow");
    DemoTime now = utcTime(2025, 3, 12, 11, 0);
    DemoStore store = generatedStore(GeneratedSize{100, 50}, now, TimerMode::runningWithOpenPause);
    ASSERT_EQ(store.workspaces.size(), 100u);
    EXPECT_EQ(store.workspaces.front().id, "w1");
    EXPECT_EQ(store.workspaces.back().id, "w100");
    EXPECT_EQ(countCards(store), 5000u);
    // The limit of 1000 would let surplus cards show. With 100 workspaces of 50 open cards making
    // up the 5000 counted above, there is no room for finished cards.
    for (const DemoWorkspace& workspace : store.workspaces) EXPECT_EQ(myOpenCards(workspace, 1000).size(), 50u);
    EXPECT_TRUE(findCard(store, "w100-t50"));
    EXPECT_EQ(store.timer->cardId, "w1-t1");
    // Builds a second store from the same size and time; only the timer mode differs, and
    // fingerprint leaves that out.
    EXPECT_EQ(fingerprint(store), fingerprint(generatedStore(GeneratedSize{100, 50}, now, TimerMode::none)));
    std::set<DueClass> all{DueClass::overdue,  DueClass::earlierToday, DueClass::laterToday,
                           DueClass::thisWeek, DueClass::later,        DueClass::none};
    EXPECT_EQ(dueClasses(store, now), all);
}

// A timer needs a card to point to, so there must be none when either size is zero, even though
// the mode asks for one. Zero cards must still leave the two workspaces in place.
TEST(DemoStore, GeneratedEmptySizes) {
    DemoTime now = utcTime(2025, 3, 12, 11, 0);
    DemoStore none = generatedStore(GeneratedSize{0, 50}, now, TimerMode::runningWithOpenPause);
    EXPECT_TRUE(none.workspaces.empty());
    EXPECT_FALSE(none.timer);
    DemoStore empty = generatedStore(GeneratedSize{2, 0}, now, TimerMode::runningWithOpenPause);
    EXPECT_EQ(empty.workspaces.size(), 2u);
    EXPECT_EQ(countCards(empty), 0u);
    EXPECT_FALSE(empty.timer);
}

TEST(DemoStore, OpenCardsSoonestFirstUndatedLastWithinTheLimit) {
    ScopedZone moscow("Europe/Moscow");
    DemoTime now = utcTime(2025, 3, 12, 11, 0);
    DemoStore store = sampleStore(now, TimerMode::none);
    const DemoWorkspace& product = *findWorkspace(store, "ws-product");
    std::vector<CardPlace> cards = myOpenCards(product, 50);
    std::vector<std::string> ids;
    for (const CardPlace& place : cards) ids.push_back(place.card->id);
    // Vector equality checks the order as well as the ids. Six cards are fewer than the limit of
    // 50, so this is the complete list.
    EXPECT_EQ(ids, (std::vector<std::string>{"c-1001", "c-1002", "c-1003", "c-1004", "c-1005", "c-1006"}));
    EXPECT_EQ(myOpenCards(product, 2).size(), 2u);
    EXPECT_EQ(findWorkspace(store, "nope"), nullptr);
}

TEST(DemoStore, CompletingMovesTheCardIntoItsDoneColumnOnly) {
    DemoStore store = sampleStore(utcTime(2025, 3, 12, 11, 0), TimerMode::none);
    struct Case {
        const char* cardId;
        const char* columnId;
        CompleteOutcome outcome;
    };
    // The cases share one store and run in order: the refused attempts come first, so the later
    // success also shows that they left c-1004 able to be completed. The last case repeats that
    // success and must get the same outcome.
    for (Case c : {Case{"nope", "b-bugs-done", CompleteOutcome::unknownCard},
                   Case{"c-1004", "b-roadmap-done", CompleteOutcome::notTheDoneColumn},  // another board's
                   Case{"c-1004", "b-bugs-todo", CompleteOutcome::notTheDoneColumn},
                   Case{"c-1004", "", CompleteOutcome::notTheDoneColumn},
                   Case{"c-2004", "b-events-todo", CompleteOutcome::notTheDoneColumn},  // board has no done column
                   Case{"c-1004", "b-bugs-done", CompleteOutcome::completed},
                   Case{"c-1004", "b-bugs-done", CompleteOutcome::completed}}) {  // again: nothing changes
        EXPECT_EQ(completeCard(store, c.cardId, c.columnId), c.outcome) << c.cardId << " " << c.columnId;
    }
    auto place = findCard(store, "c-1004");
    ASSERT_TRUE(place);
    EXPECT_TRUE(isDone(*place->board, *place->card));
    // A completed card must leave the open list, while findCard above still finds it on its board.
    for (const CardPlace& open : myOpenCards(*place->workspace, 50)) EXPECT_NE(open.card->id, "c-1004");
    auto untouched = findCard(store, "c-2004");
    // c-2004 was named only in a refused attempt, so it must still be open.
    EXPECT_FALSE(isDone(*untouched->board, *untouched->card));
}

}  // namespace
