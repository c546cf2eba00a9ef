/*
 * Checks that a complete-task intent survives the trip to a toolkit intent and back, and that near
 * misses convert to nothing.
 */
#include "widget/presentation/widget-intent.h"

#include <gtest/gtest.h>

namespace {

TEST(WidgetIntent, TheCompleteTaskIntentTravelsThroughTheToolkitAndBack) {
    CompleteTaskIntent intent{"t1", "done"};
    auto value = toolkitIntent(intent);
    EXPECT_EQ(value, (ui::Intent{"CompleteTaskIntent", {{"taskId", "t1"}, {"columnId", "done"}}}));
    EXPECT_EQ(completeTaskIntent(value), intent);
}

// Each case breaks one rule: the type, a missing parameter, the parameter order, an extra
// parameter.
TEST(WidgetIntent, AnythingElseIsNoCompleteTaskIntent) {
    const ui::Intent others[] = {
        {"Ring", {{"taskId", "t1"}, {"columnId", "done"}}},
        {"CompleteTaskIntent", {{"taskId", "t1"}}},
        {"CompleteTaskIntent", {{"columnId", "done"}, {"taskId", "t1"}}},
        {"CompleteTaskIntent", {{"taskId", "t1"}, {"columnId", "done"}, {"extra", "x"}}},
    };
    for (const auto& other : others) EXPECT_EQ(completeTaskIntent(other), std::nullopt) << other.type;
}

}  // namespace
