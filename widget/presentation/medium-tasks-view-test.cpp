/*
 * Checks the medium widget's tree: how many rows it shows with and without a timer, how they are
 * divided, and what takes their place when there are no tasks. mediumView builds the body at a
 * fixed time, and the helpers read row ids and links back from the tree. hasTimerStrip knows the
 * strip by the link to runningTimer's task, so those two must change together.
 */
#include "widget/presentation/medium-tasks-view.h"

#include <gtest/gtest.h>

#include "widget/presentation/testing/view-fixtures.h"

namespace {

using namespace testing_support;
using namespace ui;

Element mediumView(std::vector<WidgetTask> tasks, std::optional<WidgetTimer> timer = std::nullopt) {
    return MediumTasksView{std::move(tasks), wednesdayAfternoon(), std::move(timer)}.body(
        environment(WidgetFamily::medium));
}

std::vector<std::string> rowIds(const Element& tree) {
    auto rows = findNodes<ForEach>(tree);
    // A failed EXPECT does not end the helper, so the next line still has to cope with finding no
    // rows.
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? std::vector<std::string>{} : std::get<ForEach>(rows.front()->node).ids;
}

bool hasTimerStrip(const Element& tree) {
    auto links = linkDestinations(tree);
    return std::find(links.begin(), links.end(), "quelt://task/c9?board=b1&workspace=w1") != links.end();
}

WidgetTimer runningTimer() { return WidgetTimer{"c9", "Созвон", "b1", "w1", wednesdayAfternoon() - 90, std::nullopt}; }

TEST(MediumTasksView, RowsAndDividersWithAndWithoutTimer) {
    struct Case {
        int tasks;
        bool timer;
        std::vector<std::string> ids;
        std::size_t dividers;
    };
    // The timer costs one row, three becoming two. Dividers stand only between rows, so there is
    // one fewer of them than rows, even when further tasks are left out.
    const Case cases[] = {
        {5, false, {"t1", "t2", "t3"}, 2},
        {5, true, {"t1", "t2"}, 1},
        {1, false, {"t1"}, 0},
        {2, false, {"t1", "t2"}, 1},
    };
    for (const auto& c : cases) {
        auto tree = mediumView(tasksDue(c.tasks, std::nullopt), c.timer ? std::optional{runningTimer()} : std::nullopt);
        EXPECT_EQ(rowIds(tree), c.ids) << c.tasks << " " << c.timer;
        EXPECT_EQ(findNodes<Divider>(tree).size(), c.dividers) << c.tasks << " " << c.timer;
        EXPECT_EQ(hasTimerStrip(tree), c.timer);
    }
}

TEST(MediumTasksView, DividersAreIndentedPastTheToggle) {
    auto tree = mediumView(tasksDue(3, std::nullopt));
    for (const auto* divider : findNodes<Divider>(tree)) {
        auto* padding = findModifier<Padding>(*divider);
        ASSERT_NE(padding, nullptr);
        EXPECT_EQ(padding->edges, edges::leading);
        EXPECT_EQ(padding->length, 34);
    }
}

TEST(MediumTasksView, RowsLeaveOutTheBoard) {
    auto tree = mediumView(tasksDue(3, std::nullopt));
    EXPECT_EQ(textElement(tree, "Доска"), nullptr);
    // A row is recognised as a horizontal stack marked as invalidatable content. Without the board
    // line it is 32 tall, against the 36 counted in the large list.
    auto frames = findAll(tree, [](const Element& e) {
        return std::holds_alternative<HStack>(e.node) && findModifier<InvalidatableContent>(e);
    });
    ASSERT_EQ(frames.size(), 3u);
    for (const auto* row : frames) EXPECT_EQ(*findModifier<FixedFrame>(*row)->height, 32);
}

TEST(MediumTasksView, EmptyShowsHeaderTimerAndAllDone) {
    auto tree = mediumView({}, runningTimer());
    EXPECT_TRUE(hasTimerStrip(tree));
    auto shown = texts(tree);
    EXPECT_EQ(shown, (std::vector<std::string>{"Мои задачи", "Задач нет", "Созвон", "<timer>", "Всё сделано",
                                               "Задач на вас нет"}));
    // The all-done view replaces the rows altogether; it does not follow an empty ForEach.
    EXPECT_TRUE(findNodes<ForEach>(tree).empty());
}

}  // namespace
