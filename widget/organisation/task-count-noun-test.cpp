/*
 * Checks which Russian noun form taskCountNoun picks for a count, including negative counts and
 * the limits of long long.
 */
#include "widget/organisation/task-count-noun.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(TaskCountNoun, RussianPluralForms) {
    struct Row {
        long long count;
        std::string_view noun;
    };
    // The last digit decides, except after a teen: 21 and 121 take "задача", 22 takes "задачи",
    // but 11, 111 and 112 take "задач".
    const Row rows[] = {
        {0, "задач"},     {1, "задача"},   {2, "задачи"},         {3, "задачи"},  {4, "задачи"},   {5, "задач"},
        {10, "задач"},    {11, "задач"},   {12, "задач"},         {13, "задач"},  {14, "задач"},   {15, "задач"},
        {20, "задач"},    {21, "задача"},  {22, "задачи"},        {24, "задачи"}, {25, "задач"},   {101, "задача"},
        {104, "задачи"},  {111, "задач"},  {112, "задач"},        {114, "задач"}, {121, "задача"}, {1000, "задач"},
        {1001, "задача"}, {1011, "задач"}, {1'000'002, "задачи"},
    };
    for (const auto& row : rows) EXPECT_EQ(taskCountNoun(row.count), row.noun) << row.count;
}

TEST(TaskCountNoun, NegativeCountsTakeTheFormOfTheirMagnitude) {
    EXPECT_EQ(taskCountNoun(-1), "задача");
    EXPECT_EQ(taskCountNoun(-12), "задач");
    EXPECT_EQ(taskCountNoun(-23), "задачи");
    // The magnitude of the minimum is one more than long long can hold, so plain negation would
    // overflow; its last digit 8 calls for "задач".
    EXPECT_EQ(taskCountNoun(std::numeric_limits<long long>::min()), "задач");  // ...808
    EXPECT_EQ(taskCountNoun(std::numeric_limits<long long>::max()), "задач");  // ...807
}

}  // namespace
