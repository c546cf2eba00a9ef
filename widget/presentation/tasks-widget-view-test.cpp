/*
 * Builds element trees from hand-made entries and inspects them through node, text and modifier
 * lookups, so no markup is rendered. The draw helper pairs content with a fixed instant and runs
 * the root view in a chosen family; the tests then compare strings and count nodes. They cover the
 * two state views, the choice of layout, the switch that turns links off and the widget's
 * declaration. Russian strings are matched exactly, so rewording a view means changing them here
 * too.
 */
#include "widget/presentation/tasks-widget-view.h"

#include <gtest/gtest.h>

#include "widget/presentation/my-tasks-widget.h"
#include "widget/presentation/testing/view-fixtures.h"

namespace {

using namespace testing_support;
using namespace ui;

// Counts from 90 seconds before the instant that draw uses as the entry's date. With no away time
// the strip shows the running time, which texts() reports as "<timer>".
WidgetTimer runningTimer() { return WidgetTimer{"c9", "Созвон", "b1", "w1", wednesdayAfternoon() - 90, std::nullopt}; }

Element draw(WidgetContent content, WidgetFamily family, std::optional<WidgetTimer> timer = std::nullopt) {
    TasksEntry entry{wednesdayAfternoon(), std::move(content), std::move(timer)};
    return TasksWidgetEntryView{entry}.body(environment(family));
}

// The timer is passed in to prove that it is dropped: the complete list of texts is compared, so a
// timer strip would add its title and "<timer>" and fail the check.
TEST(TasksWidgetView, StateViewsAreTheSameInEveryFamilyAndIgnoreTheTimer) {
    for (auto family : allWidgetFamilies) {
        auto signedOut = draw(SignedOutContent{}, family, runningTimer());
        EXPECT_EQ(texts(signedOut), (std::vector<std::string>{"Мои задачи", "Войдите в Quelt",
                                                              "Виджет покажет задачи, назначенные на вас"}));
        EXPECT_EQ(std::get<Image>(findNodes<Image>(signedOut).front()->node).systemName,
                  "person.crop.circle.badge.exclamationmark");
        auto unavailable = draw(UnavailableContent{}, family, runningTimer());
        EXPECT_EQ(texts(unavailable),
                  (std::vector<std::string>{"Мои задачи", "Нет связи с Quelt", "Попробуем снова через пару минут"}));
        EXPECT_EQ(std::get<Image>(findNodes<Image>(unavailable).front()->node).systemName, "wifi.slash");
        // The tree still carries the task list URL, but as a modifier on the root;
        // linkDestinations collects Link nodes alone.
        EXPECT_TRUE(linkDestinations(unavailable).empty());
    }
}

TEST(TasksWidgetView, WholeWidgetOpensTheTaskListOnTheStandardBackground) {
    auto tree = draw(SignedOutContent{}, WidgetFamily::small);
    // The URL and the background have to sit on the Group itself, because findModifier looks at
    // one element and does not descend into its children.
    ASSERT_TRUE(std::holds_alternative<Group>(tree.node));
    EXPECT_EQ(tree.children.size(), 1u);
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(findModifier<WidgetUrl>(tree), nullptr);
    EXPECT_EQ(findModifier<WidgetUrl>(tree)->url, "quelt://my-tasks");
    EXPECT_NE(findModifier<ContainerBackground>(tree), nullptr);
}

TEST(TasksWidgetView, FamilyPicksTheLayout) {
    auto tasks = tasksDue(8, std::nullopt);
    Instant stale = moscowTime(2025, 3, 12, 9, 5);
    // the small layout has its own all-done block, the medium one the all-done view
    auto small = draw(TasksContent{{}, stale}, WidgetFamily::small);
    // A centred VStack with a flexible frame is the mark of the all-done view. Both families get
    // an empty list, so zero here against one in medium shows that they draw it differently.
    EXPECT_EQ(findAll(small,
                      [](const Element& e) {
                          return findModifier<FlexibleFrame>(e) && std::holds_alternative<VStack>(e.node) &&
                                 std::get<VStack>(e.node).alignment == HorizontalAlignment::center;
                      })
                  .size(),
              0u);
    auto medium = draw(TasksContent{{}, stale}, WidgetFamily::medium);
    EXPECT_NE(textElement(medium, "Всё сделано"), nullptr);
    EXPECT_EQ(findAll(medium,
                      [](const Element& e) {
                          return findModifier<FlexibleFrame>(e) && std::holds_alternative<VStack>(e.node) &&
                                 std::get<VStack>(e.node).alignment == HorizontalAlignment::center;
                      })
                  .size(),
              1u);
    // only the list layouts say the list is stale
    for (auto family : allWidgetFamilies) {
        auto tree = draw(TasksContent{tasks, stale}, family);
        bool list = family == WidgetFamily::large || family == WidgetFamily::extraLarge;
        // Comparing two booleans checks both directions at once: the note must be present in large
        // and extraLarge and absent in the other families.
        EXPECT_EQ(textElement(tree, "Обновлено 09:05") != nullptr, list) << familyName(family);
    }
    auto columnsOf = [&](WidgetFamily family) {
        auto tree = draw(TasksContent{tasksDue(30, std::nullopt), std::nullopt}, family);
        // The first ForEach in document order is taken as the one over the columns, so the size of
        // its ids is the column count.
        return std::get<ForEach>(findNodes<ForEach>(tree).front()->node).ids.size();
    };
    EXPECT_EQ(columnsOf(WidgetFamily::large), 1u);
    EXPECT_EQ(columnsOf(WidgetFamily::extraLarge), 2u);
}

TEST(TasksWidgetView, WithoutLinksNothingInsideOpensALinkButTogglesStay) {
    TasksEntry entry{wednesdayAfternoon(), TasksContent{tasksDue(30, wednesdayAfternoon()), std::nullopt},
                     runningTimer()};
    for (auto family : allWidgetFamilies) {
        auto linked = TasksWidgetEntryView{entry}.body(environment(family));
        auto plain = TasksWidgetEntryView{entry}.body(environment(family, false));
        // Keeps the next check from passing merely because a layout had no links to lose.
        EXPECT_FALSE(findNodes<Link>(linked).empty()) << familyName(family);
        EXPECT_TRUE(findNodes<Link>(plain).empty()) << familyName(family);
        EXPECT_EQ(texts(plain), texts(linked)) << familyName(family);
        // Toggles carry intents, not links, so switching links off must leave their number
        // unchanged.
        EXPECT_EQ(findNodes<IntentToggle>(plain).size(), findNodes<IntentToggle>(linked).size());
    }
}

TEST(MyTasksWidget, Declaration) {
    EXPECT_EQ(MyTasksWidget::kind, "ru.quelt.my-tasks");
    EXPECT_EQ(MyTasksWidget::displayName, "Мои задачи");
    EXPECT_EQ(MyTasksWidget::description,
              "Задачи, назначенные на вас, и идущий таймер: отметить выполненной, перенести срок, открыть в Quelt и "
              "быстро добавить новую.");
    EXPECT_EQ(MyTasksWidget::supportedFamilies, allWidgetFamilies);
    EXPECT_EQ(QueltWidgets::widgetCount, 1u);
    // Draws through the declared widget's own entryView, so the declaration is shown to be wired
    // to the real view tree.
    auto tree = MyTasksWidget::entryView(TasksEntry{wednesdayAfternoon(), UnavailableContent{}, std::nullopt},
                                         environment(WidgetFamily::medium));
    EXPECT_NE(textElement(tree, "Нет связи с Quelt"), nullptr);
}

}  // namespace
