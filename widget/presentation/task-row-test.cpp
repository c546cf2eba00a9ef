/*
 * Checks one task row and its parts as element trees: the completion toggle, the board label and
 * the due chip. Most tests build a part from a fixture task, change one input and look for the
 * modifiers, shapes and links that should follow. The later ones check the whole row, where the
 * toggle and the title must share an accessibility key and the content must survive without links.
 */
#include "widget/presentation/task-row.h"

#include <gtest/gtest.h>

#include "widget/presentation/presentation-colors.h"
#include "widget/presentation/testing/view-fixtures.h"
#include "widget/presentation/widget-intent.h"

namespace {

using namespace testing_support;
using namespace ui;

TEST(CompleteToggle, ToggleCarriesTheTaskAndItsDoneColumn) {
    auto t = task("t7", std::nullopt);
    // A column id set by hand shows that the intent takes it from the task.
    t.doneColumnId = "col-9";
    auto tree = CompleteToggle{t}.body(environment(WidgetFamily::large));
    // The toggle has to be the root node itself, since its two faces are read from the root's
    // children below.
    ASSERT_TRUE(std::holds_alternative<IntentToggle>(tree.node));
    const auto& toggle = std::get<IntentToggle>(tree.node);
    EXPECT_EQ(completeTaskIntent(toggle.intent), (CompleteTaskIntent{"t7", "col-9"}));
    EXPECT_FALSE(toggle.isOn);
    EXPECT_EQ(toggle.label, "Отметить выполненной");
    EXPECT_TRUE(toggle.labelHidden);
    // Child 0 is the face for off and child 1 the face for on, in the order the toggle is built.
    ASSERT_EQ(tree.children.size(), 2u);
    // off: a faint ring; on: the accent disc with a checkmark
    auto offRing = findNodes<Shape>(tree.children[0]);
    ASSERT_EQ(offRing.size(), 1u);
    EXPECT_EQ(std::get<Shape>(offRing.front()->node).paint, ShapePaint::strokeBorder);
    EXPECT_EQ(std::get<Shape>(offRing.front()->node).style, ShapeStyle{colors::secondary.opacity(0.6)});
    auto onDisc = findNodes<Shape>(tree.children[1]);
    ASSERT_EQ(onDisc.size(), 1u);
    EXPECT_EQ(std::get<Shape>(onDisc.front()->node).style, ShapeStyle{brandAccent()});
    EXPECT_EQ(std::get<Image>(findNodes<Image>(tree.children[1]).front()->node).systemName, "checkmark");
    // The off face is a hollow ring, so it needs a content shape to make its whole square count.
    EXPECT_NE(findModifier<ContentShape>(tree.children[0]), nullptr);
}

TEST(CompleteToggle, WithoutDoneColumnOnlyAFaintCircle) {
    // The last argument leaves the fixture task without a done column, so there is nowhere to move
    // it and no toggle is offered.
    auto tree = CompleteToggle{task("t1", std::nullopt, false)}.body(environment(WidgetFamily::large));
    EXPECT_TRUE(findNodes<IntentToggle>(tree).empty());
    ASSERT_TRUE(std::holds_alternative<Shape>(tree.node));
    const auto& shape = std::get<Shape>(tree.node);
    EXPECT_EQ(shape.kind, ShapeKind::circle);
    EXPECT_EQ(shape.paint, ShapePaint::strokeBorder);
    EXPECT_EQ(shape.lineWidth, 1.5);
    // At 0.3 the ring is half as strong as the 0.6 of a working toggle, which tells the two apart.
    EXPECT_EQ(shape.style, ShapeStyle{colors::secondary.opacity(0.3)});
    // The circle's frame inside the tap target's: the order of the two frames is what they mean.
    auto frames = findModifiers<FixedFrame>(tree);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->width, 20);
    EXPECT_EQ(frames[1]->width, 28);
}

TEST(TaskRow, HeightAndBoardLineFollowShowsProject) {
    auto t = task("t1", std::nullopt);
    // Both settings run through the same checks, so the links are shown not to depend on the board
    // line.
    for (bool showsProject : {false, true}) {
        auto tree = TaskRow{t, wednesdayAfternoon(), showsProject}.body(environment(WidgetFamily::large));
        // The row's own frame is a modifier of the root, so the frames inside the toggle and the
        // chip are not the ones found here.
        EXPECT_EQ(*findModifier<FixedFrame>(tree)->height, showsProject ? 36 : 32);
        EXPECT_NE(findModifier<InvalidatableContent>(tree), nullptr);
        // Comparing two booleans checks both directions: the board name is there with the project
        // line and absent without it.
        EXPECT_EQ(textElement(tree, "Доска") != nullptr, showsProject);
        // The title's link comes first and the chip's second, in row order; the toggle contributes
        // none.
        EXPECT_EQ(linkDestinations(tree), (std::vector<std::string>{"quelt://task/t1?board=b1&workspace=w1",
                                                                    "quelt://task/t1/quick?board=b1&workspace=w1"}));
    }
}

TEST(ProjectLabel, UnknownOrMissingBoardColourIsSecondary) {
    auto t = task("t1", std::nullopt);
    // Changes the shared task's board colour on each call and returns the style of the label's
    // first shape, its dot.
    auto dotColor = [&](std::optional<std::string> color) {
        t.boardColor = std::move(color);
        auto tree = ProjectLabel{t}.body(environment(WidgetFamily::large));
        return std::get<Shape>(findNodes<Shape>(tree).front()->node).style;
    };
    EXPECT_EQ(dotColor("label-blue"), ShapeStyle{Color::srgb(59 / 255.0, 130 / 255.0, 246 / 255.0)});
    // The same name in other letter case is not recognised, so the dot falls back to secondary
    // just as it does with no colour at all.
    EXPECT_EQ(dotColor("Label-Blue"), ShapeStyle{colors::secondary});
    EXPECT_EQ(dotColor(std::nullopt), ShapeStyle{colors::secondary});
}

TEST(DueChip, TonesChooseSymbolColourWeightAndBackground) {
    Instant now = wednesdayAfternoon();
    struct Case {
        std::optional<Instant> due;
        const char* text;
        const char* symbol;
        Color color;
        FontWeight weight;
        double opacity;
    };
    // Lateness goes by calendar day, not by the hour: a task due an hour ago still reads
    // "Сегодня", while one from two days back reads "10 мар" and is overdue. A task without a date
    // keeps a chip, with a plus sign and a paler background of 0.08.
    const Case cases[] = {
        {now - 2 * 86400, "10 мар", "exclamationmark", colors::red, FontWeight::semibold, 0.14},
        {now - 3600, "Сегодня", "sun.max.fill", brandAccent(), FontWeight::semibold, 0.14},
        {now + 86400, "Завтра", "calendar", colors::secondary, FontWeight::medium, 0.14},
        {std::nullopt, "Срок", "plus", colors::secondary, FontWeight::medium, 0.08},
    };
    for (const auto& c : cases) {
        auto t = task("t1", c.due);
        auto tree = DueChip{t, now}.body(environment(WidgetFamily::large));
        // The spoken label is on the outer element and names the date as well as the action,
        // because the visible text is the date alone.
        EXPECT_EQ(findModifier<AccessibilityLabel>(tree)->label,
                  std::string{"Срок: "} + c.text + ". Изменить срок и статус");
        EXPECT_EQ(linkDestinations(tree), std::vector<std::string>{"quelt://task/t1/quick?board=b1&workspace=w1"});
        // With links on, the root is the link and the chip is its only content, so the look is
        // checked one level down.
        const auto& chip = tree.children.front();
        ASSERT_NE(findModifier<ForegroundStyle>(chip), nullptr) << c.text;
        EXPECT_EQ(findModifier<ForegroundStyle>(chip)->style, ShapeStyle{c.color}) << c.text;
        const auto* background = findModifier<Background>(chip);
        ASSERT_NE(background, nullptr) << c.text;
        // The background is the text colour at reduced opacity, so one colour per case covers
        // both.
        EXPECT_EQ(std::get<Shape>(background->content->node).style, ShapeStyle{c.color.opacity(c.opacity)}) << c.text;
        EXPECT_EQ(std::get<Shape>(background->content->node).kind, ShapeKind::capsule);
        EXPECT_NE(findModifier<FixedSize>(chip), nullptr);
        EXPECT_EQ(std::get<Image>(findNodes<Image>(chip).front()->node).systemName, c.symbol);
        const auto* label = textElement(chip, c.text);
        ASSERT_NE(label, nullptr) << c.text;
        EXPECT_EQ(findModifier<FontModifier>(*label)->font.weight, c.weight);
    }
}

TEST(TaskRow, ToggleIsDescribedByItsTitle) {
    auto t = task("t1", wednesdayAfternoon());
    // The pairing must hold with and without the board line, because the title's place in the tree
    // does not depend on it.
    for (bool showsProject : {false, true}) {
        auto tree = TaskRow{t, wednesdayAfternoon(), showsProject}.body(environment(WidgetFamily::large));
        auto toggles = findNodes<IntentToggle>(tree);
        ASSERT_EQ(toggles.size(), 1u);
        // The key is the task's id on both sides. The toggle is the described element and the
        // title its description, and a different key on either would break the pair.
        auto* described = findModifier<AccessibilityPair>(*toggles.front());
        ASSERT_NE(described, nullptr);
        EXPECT_EQ(described->key, "t1");
        EXPECT_EQ(described->role, AccessibilityPairRole::described);
        auto* description = findModifier<AccessibilityPair>(*textElement(tree, t.title));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->key, "t1");
        EXPECT_EQ(description->role, AccessibilityPairRole::description);
        // The name stays the same for different tasks, which is why the title is needed to tell
        // toggles apart.
        EXPECT_EQ(std::get<IntentToggle>(toggles.front()->node).label, "Отметить выполненной");
    }
}

TEST(TaskRow, WithoutLinksSameContentAndTheToggleStays) {
    auto t = task("t1", wednesdayAfternoon());
    auto linked = TaskRow{t, wednesdayAfternoon(), true}.body(environment(WidgetFamily::large));
    // The second argument turns links off in the fixture environment.
    auto plain = TaskRow{t, wednesdayAfternoon(), true}.body(environment(WidgetFamily::large, false));
    EXPECT_TRUE(findNodes<Link>(plain).empty());
    EXPECT_EQ(texts(plain), texts(linked));
    // The toggle works through an intent and not a link, so it must remain when links are gone.
    EXPECT_EQ(findNodes<IntentToggle>(plain).size(), 1u);
    // The chip is the row's last child. With no link around it, the spoken label has to sit on the
    // chip itself.
    EXPECT_NE(findModifier<AccessibilityLabel>(plain.children.back()), nullptr);
}

}  // namespace
