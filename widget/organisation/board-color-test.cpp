/*
 * Checks how a board's stored colour text becomes a hex text and then a paintable colour. The
 * first test drives boardColorHex through a table of names and hex-like texts; the second goes
 * through taskBoardColor, which adds the parsing. Texts that pass the first step and fail the
 * second show that the two steps check different things.
 */
#include "widget/organisation/board-color.h"

#include <gtest/gtest.h>

#include "widget/organisation/testing/test-clock.h"

namespace {

// Two code points and eight bytes, but one user-perceived character.
constexpr std::string_view thumbsUp = "\U0001F44D\U0001F3FD";

TEST(BoardColorHex, NamedColoursAndHexTexts) {
    struct Row {
        std::optional<std::string> name;
        std::optional<std::string> hex;
    };
    const Row rows[] = {
        {"label-red", "#EF4444"},
        {"label-orange", "#F97316"},
        {"label-amber", "#F59E0B"},
        {"label-green", "#22C55E"},
        {"label-teal", "#14B8A6"},
        {"label-blue", "#3B82F6"},
        {"label-violet", "#8B5CF6"},
        {"label-pink", "#EC4899"},
        {"Label-Blue", std::nullopt},  // names are case-sensitive
        {"label-blue ", std::nullopt},
        {"#123abc", "#123abc"},
        {"#GGGGGG", "#GGGGGG"},  // the six characters are not checked here
        {"#ABCDE", std::nullopt},
        {"#1234567", std::nullopt},
        {"red", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"#12345" + std::string(thumbsUp), "#12345" + std::string(thumbsUp)},  // seven characters
        {"#\u20E3"
         "123456",
         std::nullopt},  // begins with the keycap character, not with "#"
        {"x123456", std::nullopt},
    };
    // The printed name keeps an absent value apart from an empty one when a row fails.
    for (const auto& row : rows) EXPECT_EQ(boardColorHex(row.name), row.hex) << row.name.value_or("(absent)");
}

TEST(BoardColorHex, TaskBoardColourFallsBackToNothing) {
    auto task = taskDue("t", std::nullopt);
    task.boardColor = "label-blue";
    // From the table's #3B82F6: 0x3B is 59, 0x82 is 130 and 0xF6 is 246.
    EXPECT_EQ(taskBoardColor(task), (QueltColor{59 / 255.0, 130 / 255.0, 246 / 255.0, 1.0}));
    task.boardColor = "#22c55e";
    EXPECT_EQ(taskBoardColor(task), (QueltColor{0x22 / 255.0, 0xc5 / 255.0, 0x5e / 255.0, 1.0}));
    task.boardColor = "#GGGGGG";
    // boardColorHex lets this text through; it is the hex parsing that turns it down.
    EXPECT_EQ(taskBoardColor(task), std::nullopt);
    task.boardColor = "#12345" + std::string(thumbsUp);
    // Seven characters again, so the length fits, but the last one is no hex digit.
    EXPECT_EQ(taskBoardColor(task), std::nullopt);
    task.boardColor = "purple";
    EXPECT_EQ(taskBoardColor(task), std::nullopt);
    task.boardColor.reset();
    EXPECT_EQ(taskBoardColor(task), std::nullopt);
}

}  // namespace
