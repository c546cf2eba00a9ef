/*
 * Builds header views as element trees and inspects them without rendering: the shown texts, the
 * modifiers, the link destinations and the fixed heights. The tests call body directly with an
 * environment for a family, and helpers search the tree it returns. findModifier gives a pointer
 * that is null when the modifier is absent, so it serves both to check for presence and to read
 * the value. The timer strip and the link view are covered here too.
 */
#include "widget/presentation/header-views.h"

#include <gtest/gtest.h>

#include "widget/presentation/toolkit/layout-metrics.h"
#include "widget/presentation/presentation-colors.h"
#include "widget/presentation/testing/view-fixtures.h"
#include "widget/presentation/quelt-link-view.h"
#include "widget/presentation/timer-strip.h"

namespace {

using namespace testing_support;
using namespace ui;

TEST(SummaryLine, Contents) {
    struct Case {
        TaskSummary summary;
        std::vector<std::string> texts;
        bool firstIsRed;
    };
    // Overdue and today counts replace the total, so {5, 2, 0} does not show the 5. The rows
    // without them walk through the noun's cases: 11, 14 and 111 take the teens' form although
    // they end in 1 or 4, while 21 and 101 go by the last digit.
    const Case cases[] = {
        {{0, 0, 0}, {"Задач нет"}, false},
        {{4, 0, 0}, {"4 задачи"}, false},
        {{5, 2, 0}, {"2 просрочено"}, true},
        {{5, 0, 3}, {"3 на сегодня"}, false},
        {{5, 2, 3}, {"2 просрочено", "·", "3 на сегодня"}, true},
        {{11, 0, 0}, {"11 задач"}, false},
        {{14, 0, 0}, {"14 задач"}, false},
        {{111, 0, 0}, {"111 задач"}, false},
        {{21, 0, 0}, {"21 задача"}, false},
        {{101, 0, 0}, {"101 задача"}, false},
        {{22, 0, 0}, {"22 задачи"}, false},
    };
    for (const auto& c : cases) {
        auto tree = SummaryLine{c.summary}.body(environment(WidgetFamily::large));
        EXPECT_EQ(texts(tree), c.texts) << c.texts.front();
        ASSERT_NE(findModifier<ForegroundStyle>(tree), nullptr);
        EXPECT_EQ(findModifier<ForegroundStyle>(tree)->style, ShapeStyle{HierarchyLevel::secondary});
        ASSERT_NE(findModifier<LineLimit>(tree), nullptr);
        EXPECT_EQ(findModifier<LineLimit>(tree)->lines, 1);
        // The first text may carry no style of its own, so the pointer is tested before the
        // comparison; a missing style counts as not red.
        auto* first = textElement(tree, c.texts.front());
        auto* style = findModifier<ForegroundStyle>(*first);
        EXPECT_EQ(style != nullptr && style->style == ShapeStyle{colors::red}, c.firstIsRed) << c.texts.front();
    }
}

TEST(GroupHeader, WarningSymbolAndRedOnlyForOverdue) {
    const std::pair<DueBucket, const char*> cases[] = {{DueBucket::overdue, "Просрочено"},
                                                       {DueBucket::today, "Сегодня"},
                                                       {DueBucket::week, "До конца недели"},
                                                       {DueBucket::later, "Позже"},
                                                       {DueBucket::none, "Без срока"}};
    for (auto [bucket, title] : cases) {
        auto tree = GroupHeader{bucket}.body(environment(WidgetFamily::large));
        bool overdue = bucket == DueBucket::overdue;
        EXPECT_EQ(texts(tree), std::vector<std::string>{title});
        EXPECT_EQ(findNodes<Image>(tree).size(), overdue ? 1u : 0u) << title;
        ASSERT_NE(findModifier<ForegroundStyle>(tree), nullptr);
        EXPECT_EQ(findModifier<ForegroundStyle>(tree)->style, ShapeStyle{overdue ? colors::red : colors::secondary});
        EXPECT_EQ(fixedHeight(tree), 18);
    }
}

WidgetTimer timer(std::string title, std::optional<Instant> awaySince = std::nullopt) {
    return WidgetTimer{"c1", std::move(title), "b1", "w1", wednesdayAfternoon() - 100, awaySince};
}

// The strip's link is named "Идёт таймер: " and the title unchanged, also when the strip shows
// "Задача недоступна" for an empty one; the red dot is decoration, with no name of its own.
TEST(TimerStrip, EmptyTitleShowsUnavailableWhileTheLabelKeepsTheTitle) {
    // The double space and the one at the end would reveal trimming or collapsing on the way to
    // the label.
    for (std::string title : {"", "Созвон  с клиентом "}) {
        auto tree = TimerStrip{timer(title)}.body(environment(WidgetFamily::medium));
        ASSERT_NE(findModifier<AccessibilityLabel>(tree), nullptr);
        EXPECT_EQ(findModifier<AccessibilityLabel>(tree)->label, "Идёт таймер: " + title);
        // Exactly one labelled element in the tree: a second would mean that the dot or a text was
        // named apart from the link.
        auto labelled = findAll(tree, [](const Element& e) { return findModifier<AccessibilityLabel>(e) != nullptr; });
        EXPECT_EQ(labelled.size(), 1u);
    }
    auto tree = TimerStrip{timer("")}.body(environment(WidgetFamily::medium));
    EXPECT_NE(textElement(tree, "Задача недоступна"), nullptr);
    EXPECT_EQ(texts(tree).front(), "Задача недоступна");
    // Not escaped here: the tree holds the plain link, and the ampersand becomes an entity when
    // the HTML is written.
    EXPECT_EQ(linkDestinations(tree), std::vector<std::string>{"quelt://task/c1?board=b1&workspace=w1"});
    EXPECT_EQ(fixedHeight(tree), 24);
}

TEST(TimerStrip, AwayShowsOrangeInactivityInsteadOfTheRunningTime) {
    // 13:40 in Moscow is passed as an instant; the strip has to write it back in the environment's
    // zone, which gives the same 13:40.
    auto away = TimerStrip{timer("Созвон", moscowTime(2025, 3, 12, 13, 40))}.body(environment(WidgetFamily::medium));
    auto* inactive = textElement(away, "Нет активности с 13:40");
    ASSERT_NE(inactive, nullptr);
    EXPECT_EQ(findModifier<ForegroundStyle>(*inactive)->style, ShapeStyle{colors::orange});
    // Searched by kind and not by wording, since a running timer's text depends on the moment it
    // is shown.
    EXPECT_TRUE(findAll(away, [](const Element& e) {
                    auto* t = std::get_if<Text>(&e.node);
                    return t && t->kind == TextKind::timer;
                }).empty());

    auto running = TimerStrip{timer("Созвон")}.body(environment(WidgetFamily::medium));
    auto timers = findAll(running, [](const Element& e) {
        auto* t = std::get_if<Text>(&e.node);
        return t && t->kind == TextKind::timer;
    });
    ASSERT_EQ(timers.size(), 1u);
    // The text keeps the start instant and no elapsed time, so the drawing can go on counting from
    // it.
    EXPECT_EQ(std::get<Text>(timers.front()->node).since, wednesdayAfternoon() - 100);
    EXPECT_EQ(findModifier<ForegroundStyle>(*timers.front())->style, ShapeStyle{HierarchyLevel::secondary});
    EXPECT_TRUE(findModifier<FontModifier>(*timers.front())->font.monospacedDigit);
    EXPECT_EQ(findModifier<LayoutPriority>(*timers.front())->value, 1);
    EXPECT_NE(findModifier<FixedSize>(*timers.front()), nullptr);
}

TEST(WidgetTitle, IsTheHeading) {
    auto tree = WidgetTitle{13}.body(environment(WidgetFamily::small));
    EXPECT_EQ(texts(tree), std::vector<std::string>{"Мои задачи"});
    EXPECT_NE(findModifier<AccessibilityHeading>(tree), nullptr);
}

TEST(ListHeader, TitleSummaryAndNewTaskButton) {
    auto tree = ListHeader{TaskSummary{3, 1, 0}}.body(environment(WidgetFamily::large));
    // With one overdue task out of three the summary shows the overdue count and leaves out the
    // total.
    EXPECT_EQ(texts(tree), (std::vector<std::string>{"Мои задачи", "1 просрочено"}));
    EXPECT_EQ(linkDestinations(tree), std::vector<std::string>{"quelt://new-task"});
    EXPECT_EQ(fixedHeight(tree), 32);
}

TEST(AddTaskButton, AccentCircleWithPlusAndLabel) {
    auto tree = AddTaskButton{24}.body(environment(WidgetFamily::small));
    EXPECT_EQ(findModifier<AccessibilityLabel>(tree)->label, "Новая задача");
    // The root is the link and its first child is the plus; size and frame sit on the plus, the
    // label on the link.
    const auto& plus = tree.children.front();
    EXPECT_EQ(std::get<Image>(plus.node).systemName, "plus");
    // Half of the button's 24.
    EXPECT_EQ(findModifier<FontModifier>(plus)->font.size, 12);
    EXPECT_EQ(findModifier<FixedFrame>(plus)->width, 24);
    EXPECT_EQ(std::get<Shape>(findModifier<Background>(plus)->content->node).style, ShapeStyle{brandAccent()});
    EXPECT_NE(findModifier<WidgetAccentable>(plus), nullptr);
}

TEST(QueltLinkView, WithoutLinksTheContentAlone) {
    auto content = text("x");
    auto linked = QueltLinkView{"quelt://my-tasks", content}.body(environment(WidgetFamily::small));
    EXPECT_EQ(std::get<Link>(linked.node).destination, "quelt://my-tasks");
    // The last argument turns links off; the view then returns its content with no link around it,
    // so the root node itself is the text.
    auto plain = QueltLinkView{"quelt://my-tasks", content}.body(environment(WidgetFamily::small, false));
    EXPECT_TRUE(std::holds_alternative<Text>(plain.node));
}

}  // namespace
