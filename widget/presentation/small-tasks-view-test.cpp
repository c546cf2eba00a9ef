/*
 * Builds the small widget from fixture tasks at a fixed Wednesday afternoon and inspects the
 * resulting element tree. The helpers find the big number and its colour; the tests then vary due
 * dates, task count and timer to see which number, caption, colour and last line come out. Times
 * are offsets in seconds from that one instant, so results don't depend on the day the tests run.
 */
#include "widget/presentation/small-tasks-view.h"

#include <gtest/gtest.h>

#include "widget/presentation/testing/view-fixtures.h"

namespace {

using namespace testing_support;
using namespace ui;

Element smallView(std::vector<WidgetTask> tasks, std::optional<WidgetTimer> timer = std::nullopt) {
    return SmallTasksView{std::move(tasks), wednesdayAfternoon(), std::move(timer)}.body(
        environment(WidgetFamily::small));
}

// Recognises the number by its font size of 34, which must occur once in the tree. The tree has to
// contain tasks, as the all-done block has no such text. The returned reference points into
// `tree`, so callers keep the tree in a variable while they use it.
const Element& numberText(const Element& tree) {
    auto found = findAll(tree, [](const Element& e) {
        auto* font = findModifier<FontModifier>(e);
        return std::holds_alternative<Text>(e.node) && font && font->font.size == 34;
    });
    EXPECT_EQ(found.size(), 1u);
    return *found.front();
}

// Expects a plain colour: a hierarchy level in the style would make std::get throw. A missing
// style fails the test and yields a default colour, so the caller can go on.
Color foregroundColor(const Element& element) {
    auto* style = findModifier<ForegroundStyle>(element);
    EXPECT_NE(style, nullptr);
    return style ? std::get<Color>(style->style) : Color{};
}

// The instant lies 90 seconds before the fixture's now, and the ids c9, b1 and w1 come back in the
// link checked below.
WidgetTimer runningTimer() { return WidgetTimer{"c9", "Созвон", "b1", "w1", wednesdayAfternoon() - 90, std::nullopt}; }

TEST(SmallTasksView, UrgentCountInRedWithOverdueLabelAndFirstTitle) {
    Instant now = wednesdayAfternoon();
    // T1 is a day late, T2 is due in an hour and T3 has no date. One overdue plus one for today
    // gives 2, and the single overdue task is enough to turn the number red.
    auto tree = smallView({task("T1", now - 86400), task("T2", now + 3600), task("T3", std::nullopt)});
    const auto& number = numberText(tree);
    EXPECT_EQ(std::get<Text>(number.node).string, "2");
    EXPECT_EQ(foregroundColor(number), colors::red);
    auto* font = findModifier<FontModifier>(number);
    EXPECT_EQ(font->font.weight, FontWeight::bold);
    EXPECT_EQ(font->font.design, FontDesign::rounded);
    auto* transition = findModifier<NumericContentTransition>(number);
    ASSERT_NE(transition, nullptr);
    EXPECT_FALSE(transition->countsDown);

    auto shown = texts(tree);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "на сегодня"), shown.end());
    auto* overdue = textElement(tree, "1 просрочено");
    ASSERT_NE(overdue, nullptr);
    EXPECT_EQ(std::get<Label>(overdue->node).systemImage, "exclamationmark.circle.fill");
    EXPECT_EQ(foregroundColor(*overdue), colors::red);
    // The first task's title is the last text, because nothing with text follows it in the block.
    EXPECT_EQ(shown.back(), "Задача T1");
    EXPECT_EQ(findModifier<LineLimit>(*textElement(tree, "Задача T1"))->lines, 2);
}

TEST(SmallTasksView, LaterTasksCountAllInPrimaryWithoutOverdueLabel) {
    // Nine days ahead is neither overdue nor today, so the urgent count is 0 and the total of 3 is
    // shown instead.
    auto tree = smallView(tasksDue(3, wednesdayAfternoon() + 9 * 86400));
    const auto& number = numberText(tree);
    EXPECT_EQ(std::get<Text>(number.node).string, "3");
    EXPECT_EQ(foregroundColor(number), colors::primary);
    auto shown = texts(tree);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "задачи"), shown.end());
    EXPECT_TRUE(findNodes<Label>(tree).empty());
}

TEST(SmallTasksView, TodayOnlyCountsInPrimary) {
    // Four tasks due within a minute are urgent but not late, so the number counts them and stays
    // in the primary colour.
    auto tree = smallView(tasksDue(4, wednesdayAfternoon() + 60));
    const auto& number = numberText(tree);
    EXPECT_EQ(std::get<Text>(number.node).string, "4");
    EXPECT_EQ(foregroundColor(number), colors::primary);
}

TEST(SmallTasksView, CaptionIsTheNounForTheTotal) {
    // Russian nouns follow the last digit except after 11 to 14: 21 takes the same form as 1,
    // while 11, 111 and 112 take the form of 5.
    const std::pair<int, const char*> cases[] = {{1, "задача"},  {2, "задачи"},  {5, "задач"},   {11, "задач"},
                                                 {21, "задача"}, {22, "задачи"}, {111, "задач"}, {112, "задач"}};
    for (auto [count, noun] : cases) {
        auto tree = smallView(tasksDue(count, std::nullopt));
        auto shown = texts(tree);
        // Text 0 is the widget title, 1 the number and 2 the caption, so three texts must exist
        // before the indexes are used.
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[1], std::to_string(count)) << count;
        EXPECT_EQ(shown[2], noun) << count;
    }
}

TEST(SmallTasksView, RunningTimerReplacesTheFirstTitle) {
    auto tree = smallView(tasksDue(2, std::nullopt), runningTimer());
    // The timer strip takes the place of the title, and its link leads to the timer's own task
    // rather than to the first in the list.
    EXPECT_EQ(textElement(tree, "Задача t1"), nullptr);
    EXPECT_NE(textElement(tree, "Созвон"), nullptr);
    auto links = linkDestinations(tree);
    EXPECT_NE(std::find(links.begin(), links.end(), "quelt://task/c9?board=b1&workspace=w1"), links.end());
}

TEST(SmallTasksView, EmptyShowsAllDoneAndTheButtonButNoTimer) {
    // A timer is passed in on purpose. Comparing the whole lists proves that neither its title nor
    // its link appears when there are no tasks.
    auto tree = smallView({}, runningTimer());
    EXPECT_EQ(texts(tree), (std::vector<std::string>{"Мои задачи", "Всё сделано", "Задач на вас нет"}));
    EXPECT_EQ(linkDestinations(tree), std::vector<std::string>{"quelt://new-task"});
}

}  // namespace
