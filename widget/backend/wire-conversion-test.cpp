/*
 * Checks the merge of task lists by due date and the move of a running timer from the server's
 * clock to the local one. Most timer tests share one set-up: the run starts at 09:00:00, the
 * server's now is 10:02:00 and the local clock reads 10:00:00, so local times are the server's
 * less 120 seconds. The tests then vary the pauses or spoil one member, and compare countedSince
 * and awaySince with times worked out by hand.
 */
#include "widget/backend/wire-conversion.h"

#include <gtest/gtest.h>

#include "widget/time/parse-date.h"

namespace {

WidgetTask task(std::string id, std::optional<double> due, std::string workspace = "w") {
    WidgetTask result;
    result.id = std::move(id);
    result.title = "T";
    if (due) result.dueAt = Instant{*due};
    result.boardId = "b";
    result.boardName = "B";
    result.workspaceId = std::move(workspace);
    return result;
}

std::vector<std::string> ids(const std::vector<WidgetTask>& tasks) {
    std::vector<std::string> out;
    for (const auto& t : tasks) out.push_back(t.id);
    return out;
}

TEST(MergeByDue, DatedAscendingThenUndatedWithTiesInInputOrder) {
    // Input order decides ties: a-100 stays ahead of c-100 because its list comes first. The empty
    // list adds nothing, and a negative instant is an ordinary date that sorts before the others,
    // not a mark for undated.
    std::vector<std::vector<WidgetTask>> lists = {
        {task("a-late", 300), task("a-none1", {}), task("a-100", 100), task("a-none2", {})},
        {},
        {task("c-100", 100), task("c-none", {}), task("c-50", 50), task("c-early", -1e9)},
    };
    EXPECT_EQ(ids(mergeByDue(lists)), (std::vector<std::string>{"c-early", "c-50", "a-100", "c-100", "a-late",
                                                                "a-none1", "a-none2", "c-none"}));
    EXPECT_TRUE(mergeByDue({}).empty());
    EXPECT_TRUE(mergeByDue({{}, {}}).empty());
}

// Tasks are not matched by id, so one that appears in two lists stays twice.
TEST(MergeByDue, KeepsDuplicates) {
    EXPECT_EQ(ids(mergeByDue({{task("x", 1)}, {task("x", 1)}})), (std::vector<std::string>{"x", "x"}));
}

TEST(TasksFromDto, FillsWorkspaceAndUndatesUnparsableDue) {
    MyTasksDto dto{{
        MyTaskDto{"t1", "A", "2025-03-14T09:30:00.25Z", "b1", "B1", "label-blue", StatusRefDto{"c1"}},
        MyTaskDto{"t2", "B", "14.03.2025", "b2", "B2", std::nullopt, std::nullopt},
    }};
    auto tasks = tasksFromDto(std::move(dto), "w7");
    ASSERT_EQ(tasks.size(), 2u);
    // The expected instant is the seconds from 2001-01-01 00:00 UTC to the due time: 8838 days are
    // 763603200, and 09:30 adds 34200. The quarter second is kept.
    EXPECT_EQ(tasks[0], (WidgetTask{"t1", "A", Instant{763637400.25}, "b1", "B1", "label-blue", "w7", "c1"}));
    EXPECT_EQ(tasks[1], (WidgetTask{"t2", "B", std::nullopt, "b2", "B2", std::nullopt, "w7", std::nullopt}));
}

// Times of one morning, as timestamp text and as instants.
std::string at(const char* hhmmss) { return std::string{"2025-03-14T"} + hhmmss + "Z"; }
// Dereferences the parse result unchecked, so the argument must be a full hh:mm:ss time.
Instant instant(const char* hhmmss) { return *parseDate(at(hhmmss)); }

MyTimerDto timerState(std::vector<MyTimerDto::Span> spans, std::string now = at("10:02:00")) {
    MyTimerDto dto;
    dto.now = std::move(now);
    dto.timer = MyTimerDto::Timer{at("09:00:00"), MyTimerDto::Card{"c1", "Карточка", "b1", "w1"}};
    dto.autopause = MyTimerDto::Autopause{std::move(spans)};
    return dto;
}

TEST(TimerFromDto, WorkedExample) {
    auto dto = timerState({
        {at("09:10:00"), at("09:20:00"), "PENDING"},
        {at("09:30:00"), at("09:40:00"), "ACCEPTED"},
        {at("09:55:00"), std::nullopt, "PENDING"},
    });
    // The offset is local minus server, here -120 seconds, and it is added to server times.
    Instant localNow = instant("10:00:00");  // the local clock is two minutes behind the server's
    auto timer = timerFromDto(dto, localNow);
    ASSERT_TRUE(timer);
    // 09:00 less 2 minutes of offset plus the 10 minutes of the closed PENDING pause. The ACCEPTED
    // pause counts as work, and the open one moves awaySince instead: 09:55 becomes 09:53.
    EXPECT_EQ(timer->countedSince, instant("09:08:00"));
    EXPECT_EQ(timer->awaySince, instant("09:53:00"));
    EXPECT_EQ(localNow - timer->countedSince, 52 * 60);
    EXPECT_EQ(timer->cardId, "c1");
    EXPECT_EQ(timer->cardTitle, "Карточка");
    EXPECT_EQ(timer->boardId, "b1");
    EXPECT_EQ(timer->workspaceId, "w1");
}

TEST(TimerFromDto, PauseRules) {
    struct Case {
        const char* what;
        std::vector<MyTimerDto::Span> spans;
        // Seconds by which closed pauses push countedSince forward.
        double excluded;
        // When the open pause began on the server's clock; the loop below moves it to the local
        // one.
        std::optional<const char*> awayServerTime;
    };
    // The status matters only for closed pauses, and only the exact text ACCEPTED keeps their time
    // counted. Of several open pauses the last in the list that has begun by the server's now is
    // used, so in the 10:05 case the one from 09:40 remains.
    const Case cases[] = {
        {"no pauses", {}, 0, std::nullopt},
        {"accepted excludes nothing", {{at("09:10:00"), at("09:20:00"), "ACCEPTED"}}, 0, std::nullopt},
        {"status is case-sensitive", {{at("09:10:00"), at("09:20:00"), "accepted"}}, 600, std::nullopt},
        {"end before start excludes nothing", {{at("09:20:00"), at("09:10:00"), "X"}}, 0, std::nullopt},
        {"not clipped to the run", {{at("08:00:00"), at("08:30:00"), "X"}}, 1800, std::nullopt},
        {"later open pause wins",
         {{at("09:40:00"), std::nullopt, "X"}, {at("09:50:00"), std::nullopt, "X"}},
         0,
         "09:50:00"},
        {"open pause after server now ignored",
         {{at("09:40:00"), std::nullopt, "X"}, {at("10:05:00"), std::nullopt, "X"}},
         0,
         "09:40:00"},
        {"open pause at server now counts", {{at("10:02:00"), std::nullopt, "X"}}, 0, "10:02:00"},
        {"unparsable start dropped", {{"yesterday", at("09:20:00"), "X"}}, 0, std::nullopt},
        {"unparsable end means open", {{at("09:10:00"), "soon", "X"}}, 0, "09:10:00"},
        {"open pause of any status", {{at("09:10:00"), std::nullopt, "ACCEPTED"}}, 0, "09:10:00"},
    };
    Instant localNow = instant("10:00:00");
    for (const auto& c : cases) {
        auto timer = timerFromDto(timerState(c.spans), localNow);
        ASSERT_TRUE(timer) << c.what;
        EXPECT_EQ(timer->countedSince, instant("09:00:00") - 120 + c.excluded) << c.what;
        std::optional<Instant> away;
        if (c.awayServerTime) away = instant(*c.awayServerTime) - 120;
        EXPECT_EQ(timer->awaySince, away) << c.what;
    }
}

TEST(TimerFromDto, AbsentWithoutTimerCardOrReadableTimes) {
    Instant localNow = instant("10:00:00");
    auto noTimer = timerState({});
    noTimer.timer.reset();
    EXPECT_FALSE(timerFromDto(noTimer, localNow));
    auto noCard = timerState({});
    noCard.timer->card.reset();
    EXPECT_FALSE(timerFromDto(noCard, localNow));
    // Without a readable server time there is no clock offset, so nothing can be placed on the
    // local clock.
    EXPECT_FALSE(timerFromDto(timerState({}, "now"), localNow));
    auto badStart = timerState({});
    // A time of day without its date does not parse.
    badStart.timer->startedAt = "09:00";
    EXPECT_FALSE(timerFromDto(badStart, localNow));
    auto noAutopause = timerState({});
    noAutopause.autopause.reset();
    // Missing pauses are no failure: they count as none, which leaves 09:00 less the 2 minutes of
    // offset.
    EXPECT_EQ(timerFromDto(noAutopause, localNow)->countedSince, instant("08:58:00"));
}

// Years the backend may name, with a local clock far from the server's, land beyond any usable
// instant: the timer's times are unknown, so there is no timer to show.
TEST(TimerFromDto, AbsentWhenItsInstantsLeaveTheUsableRange) {
    // The offset is local time minus year 1, about 2024 years; added to a start at the end of 9999
    // it gives roughly the year 12000.
    auto farStart = timerState({}, "0001-01-01T00:00:00Z");
    farStart.timer->startedAt = "9999-12-31T00:00:00Z";
    EXPECT_FALSE(timerFromDto(farStart, instant("10:00:00")));
    auto manyPauses = timerState({}, "9999-12-31T00:00:00Z");
    // Each closed pause excludes almost 9999 years, so three of them outweigh the offset of about
    // -7975 years and carry countedSince past the year 20000.
    for (int i = 0; i < 3; ++i)
        manyPauses.autopause->spans.push_back({"0001-01-01T00:00:00Z", "9999-12-31T00:00:00Z", "X"});
    EXPECT_FALSE(timerFromDto(manyPauses, instant("10:00:00")));
    // Aims at awaySince: the run began one day before the server's now, so countedSince is only a
    // day before local time, while the open pause lands almost 9999 years before it.
    auto farAway = timerState({{"0001-01-01T00:00:00Z", std::nullopt, "X"}}, "9999-12-31T00:00:00Z");
    farAway.timer->startedAt = "9999-12-30T00:00:00Z";
    EXPECT_FALSE(timerFromDto(farAway, Instant{-2e11}));
}

}  // namespace
