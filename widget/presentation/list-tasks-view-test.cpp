/*
 * Checks the grouped list at three levels: the column arithmetic of layoutColumns, the size
 * offered to the size reader, and the element tree that body and footer build. Nothing is drawn;
 * the tests search the tree for nodes, modifiers, texts and links. The expected numbers follow
 * from the row heights 18 and 36 and the footer height 16, so a change to those constants or to
 * the height of the header moves many of them.
 */
#include "widget/presentation/list-tasks-view.h"

#include <gtest/gtest.h>

#include "widget/presentation/toolkit/layout-metrics.h"
#include "widget/presentation/testing/view-fixtures.h"

namespace {

using namespace testing_support;
using namespace ui;

// The ids are the prefix and a number from 1, as in "o1"; the tasks need no due date because the
// bucket is given outright.
TaskGroup makeGroup(DueBucket bucket, int count, const std::string& prefix) {
    return TaskGroup{bucket, tasksDue(count, std::nullopt, prefix)};
}

// A column as text: "h-overdue", "o1", "o3." (a trailing dot marks the last row of its group).
std::vector<std::string> describe(const std::vector<ListRow>& column) {
    std::vector<std::string> out;
    for (const auto& row : column) {
        auto id = listRowIdentity(row);
        if (auto* task = std::get_if<ListTaskRow>(&row); task && task->isLastInGroup) id += '.';
        out.push_back(id);
    }
    return out;
}

TEST(LayoutColumns, Cases) {
    struct Case {
        const char* name;
        std::vector<TaskGroup> groups;
        double height;
        int columns;
        std::vector<std::vector<std::string>> expected;
        // Tasks that found no place in a column; headers do not count.
        int hidden;
    };
    // At height 200 the first group uses 18 + 3 × 36 = 126, the next header brings it to 144 and
    // t1 to 180; t2 would need 216 and is cut or moves on.
    auto overdue3 = makeGroup(DueBucket::overdue, 3, "o");
    auto today4 = makeGroup(DueBucket::today, 4, "t");
    // In the exact-fit case 18 + 2 × 36 = 90 equals the height, and both rows go in. At height 53
    // the very first header lacks the 54 it needs with a row, so it moves on at once and leaves
    // the first column empty; in the second column it is placed, but its row is not.
    const Case cases[] = {
        {"one column cuts the second group",
         {overdue3, today4},
         200,
         1,
         {{"h-overdue", "o1", "o2", "o3.", "h-today", "t1"}},
         3},
        {"the second column continues without a header",
         {overdue3, today4},
         200,
         2,
         {{"h-overdue", "o1", "o2", "o3.", "h-today", "t1"}, {"t2", "t3", "t4."}},
         0},
        // used 162 after the first group: 162 + 54 > 200 moves the next header on, though 162 + 18 fits
        {"header moves on when no row fits below it",
         {makeGroup(DueBucket::overdue, 4, "o"), makeGroup(DueBucket::today, 3, "t"),
          makeGroup(DueBucket::later, 2, "l")},
         200,
         1,
         {{"h-overdue", "o1", "o2", "o3", "o4."}},
         5},
        {"a group cut at the end of the last column",
         {makeGroup(DueBucket::overdue, 4, "o"), makeGroup(DueBucket::today, 3, "t"),
          makeGroup(DueBucket::later, 2, "l")},
         200,
         2,
         {{"h-overdue", "o1", "o2", "o3", "o4."}, {"h-today", "t1", "t2", "t3.", "h-later", "l1"}},
         1},
        {"exact fit passes", {makeGroup(DueBucket::none, 2, "n")}, 18 + 72, 1, {{"h-none", "n1", "n2."}}, 0},
        {"below 54 one column places nothing", {overdue3}, 53, 1, {{}}, 3},
        {"below 54 two columns: the header alone in the second", {overdue3}, 53, 2, {{}, {"h-overdue"}}, 3},
        {"no groups", {}, 300, 2, {{}}, 0},
    };
    for (const auto& c : cases) {
        auto layout = layoutColumns(c.groups, c.height, c.columns);
        std::vector<std::vector<std::string>> columns;
        for (const auto& column : layout.columns) columns.push_back(describe(column));
        EXPECT_EQ(columns, c.expected) << c.name;
        EXPECT_EQ(layout.hidden, c.hidden) << c.name;
    }
}

ListTasksView listView(std::vector<WidgetTask> tasks, int columns, std::optional<Instant> stale = std::nullopt,
                       std::optional<WidgetTimer> timer = std::nullopt) {
    return ListTasksView{std::move(tasks), wednesdayAfternoon(), stale, columns, std::move(timer)};
}

// The counts 1, 5 and 22 cover the three Russian plural forms; 22 takes the form of 2, not that of
// 5.
TEST(ListTasksView, FooterTexts) {
    auto view = listView({}, 1);
    auto env = environment(WidgetFamily::large);
    EXPECT_TRUE(texts(view.footer(0, env)).empty());
    // The frame keeps its 16 even with nothing to say, the same 16 that body takes off before it
    // fills the columns.
    EXPECT_EQ(*fixedHeight(view.footer(0, env)), 16);
    EXPECT_EQ(texts(view.footer(1, env)), std::vector<std::string>{"Ещё 1 задача →"});
    EXPECT_EQ(texts(view.footer(5, env)), std::vector<std::string>{"Ещё 5 задач →"});
    EXPECT_EQ(texts(view.footer(22, env)), std::vector<std::string>{"Ещё 22 задачи →"});
    EXPECT_EQ(linkDestinations(view.footer(3, env)), std::vector<std::string>{"quelt://my-tasks"});

    auto stale = listView({}, 1, moscowTime(2025, 3, 12, 9, 5));
    auto footer = stale.footer(0, env);
    EXPECT_EQ(texts(footer), std::vector<std::string>{"Обновлено 09:05"});
    EXPECT_EQ(std::get<Label>(findNodes<Label>(footer).front()->node).systemImage, "wifi.slash");
    // The locale changes only the time of day; the wording stays Russian. U+202F is the narrow
    // no-break space before AM.
    env.locale = "en_US";
    EXPECT_EQ(texts(stale.footer(2, env)), (std::vector<std::string>{"Ещё 2 задачи →", "Обновлено 9:05\u202FAM"}));
}

TEST(ListTasksView, OfferedHeightIsWhatTheFamilyLeavesBelowHeaderAndTimer) {
    WidgetTimer timer{"c", "Т", "b", "w", wednesdayAfternoon(), std::nullopt};
    // 382 - 2 × 16 margins = 350; the header is 18 + 1 + 13 = 32 tall; the stack's spacing is 4.
    EXPECT_EQ(listView(tasksDue(3, std::nullopt), 1).offeredSize(environment(WidgetFamily::large)),
              (Size{332, 350 - 32 - 4}));
    // The strip's 24 and one more gap of 4 come off, so the 314 of the case above becomes 286; the
    // number of columns plays no part.
    EXPECT_EQ(
        listView(tasksDue(3, std::nullopt), 2, std::nullopt, timer).offeredSize(environment(WidgetFamily::extraLarge)),
        (Size{734, 350 - 32 - 4 - 24 - 4}));
}

TEST(ListTasksView, PlacesWhatFitsAndCountsTheRestInTheFooter) {
    auto tree = listView(tasksDue(12, std::nullopt), 1).body(environment(WidgetFamily::large));
    // 314 - 16 = 298 = 18 + 7 × 36 + 28: seven rows, five hidden.
    auto readers = findNodes<SizeReader>(tree);
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(std::get<SizeReader>(readers.front()->node).offered.height, 314);
    auto rows = findNodes<ForEach>(tree);
    ASSERT_EQ(rows.size(), 3u);  // the columns, the group's header and list, the list's rows
    // The tasks have no due date, so there is a single group, h-none, and its list is keyed by its
    // first task.
    EXPECT_EQ(std::get<ForEach>(rows[1]->node).ids, (std::vector<std::string>{"h-none", "l-t1"}));
    EXPECT_EQ(std::get<ForEach>(rows[2]->node).ids,
              (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5", "t6", "t7"}));
    EXPECT_EQ(findNodes<Divider>(tree).size(), 7u);  // t7 does not end its group
    EXPECT_NE(textElement(tree, "Ещё 5 задач →"), nullptr);
    EXPECT_NE(textElement(tree, "Доска"), nullptr);
}

// For assistive technology each group's header is a heading, and its rows one list; a group that
// goes on in the next column goes on as a list of its own there.
TEST(ListTasksView, GroupsAreHeadingsAndTheirRowsLists) {
    Instant now = wednesdayAfternoon();
    auto tasks = tasksDue(2, now - 86400);
    for (auto& task : tasksDue(3, std::nullopt)) tasks.push_back(task);
    // Both tasksDue calls count from t1, so the ids are made unique again before the tasks are
    // grouped.
    for (std::size_t i = 0; i < tasks.size(); ++i) tasks[i].id = "t" + std::to_string(i);
    auto tree = listView(tasks, 2).body(environment(WidgetFamily::extraLarge));
    // Level 2 picks out the group headings and passes over headings of other levels.
    auto headings = findAll(tree, [](const Element& e) {
        auto* heading = findModifier<AccessibilityHeading>(e);
        return heading && heading->level == 2;
    });
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_NE(textElement(*headings[0], "Просрочено"), nullptr);
    EXPECT_NE(textElement(*headings[1], "Без срока"), nullptr);
    auto lists = findAll(tree, [](const Element& e) { return findModifier<AccessibilityList>(e) != nullptr; });
    ASSERT_EQ(lists.size(), 2u);
    std::vector<std::size_t> items;
    for (const auto* list : lists)
        items.push_back(
            findAll(*list, [](const Element& e) { return findModifier<AccessibilityListItem>(e) != nullptr; }).size());
    // Both groups fit in the first column, 18 + 72 + 18 + 108 = 216 of 298, so neither list is
    // split and both keep all their rows.
    EXPECT_EQ(items, (std::vector<std::size_t>{2, 3}));
}

TEST(ListTasksView, ExtraLargeKeepsTheEmptyColumnsShare) {
    auto tree = listView(tasksDue(2, std::nullopt), 2).body(environment(WidgetFamily::extraLarge));
    // Two tasks fill only one column; a clear view of unbounded width holds the place of the
    // second.
    auto fillers = findNodes<ColorView>(tree);
    ASSERT_EQ(fillers.size(), 1u);
    EXPECT_EQ(std::get<ColorView>(fillers.front()->node).color, colors::clear);
    EXPECT_EQ(findModifier<FlexibleFrame>(*fillers.front())->maxWidth, infinity);

    // Twenty tasks overflow the first column after seven, so the second column is a real one and
    // no filler is added.
    auto full = listView(tasksDue(20, std::nullopt), 2).body(environment(WidgetFamily::extraLarge));
    EXPECT_TRUE(findNodes<ColorView>(full).empty());
}

TEST(ListTasksView, EmptyListShowsAllDoneWithoutFooter) {
    WidgetTimer timer{"c", "Т", "b", "w", wednesdayAfternoon(), std::nullopt};
    // The list is stale here, yet no fetch time appears: with no tasks, body returns before it
    // makes the footer.
    auto tree = listView({}, 1, moscowTime(2025, 3, 12, 9, 5), timer).body(environment(WidgetFamily::large));
    EXPECT_EQ(texts(tree),
              (std::vector<std::string>{"Мои задачи", "Задач нет", "Т", "<timer>", "Всё сделано", "Задач на вас нет"}));
    EXPECT_TRUE(findNodes<SizeReader>(tree).empty());
}

}  // namespace
