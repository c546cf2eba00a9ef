/*
 * Pins down how timeline entries become JSON text and come back. One test compares the encoder's
 * output byte for byte, one sends values through encoding and decoding and expects them unchanged,
 * and two feed hand-written text to decodeEntry to settle what it accepts. The tests share the
 * task() sample and no changing state.
 */
#include "widget/records/entry-json.h"

#include <gtest/gtest.h>

namespace {

// The std::nullopt member must leave no trace in the expected text below. The time ends in .25,
// which a double holds exactly, so its expected digits involve no rounding.
WidgetTask task() {
    return WidgetTask{"t1", "Созвон", Instant{763637400.25}, "b1", "Продажи", std::nullopt, "w1", "c1"};
}

TEST(EntryJson, EncodesExactly) {
    TasksEntry entry{Instant{763637400.25}, TasksContent{{task()}, Instant{763600000}},
                     WidgetTimer{"c1", "Т\"1\"", "b1", "w1", Instant{763630000}, Instant{763636000}}};
    // encodeEntry returns an optional, and an empty one never equals a string, so a failed
    // encoding shows up here without a separate check.
    EXPECT_EQ(
        encodeEntry(entry),
        R"({"date":763637400.25,"content":{"kind":"tasks","tasks":[{"id":"t1","title":"Созвон","dueAt":763637400.25,)"
        R"("boardId":"b1","boardName":"Продажи","workspaceId":"w1","doneColumnId":"c1"}],"stale":763600000},)"
        R"("timer":{"cardId":"c1","cardTitle":"Т\"1\"","boardId":"b1","workspaceId":"w1","countedSince":763630000,)"
        R"("awaySince":763636000}})");
    // An empty task list is still written as an array, because the decoder refuses kind "tasks"
    // without one.
    EXPECT_EQ(encodeEntry(TasksEntry{Instant{1.5}, TasksContent{}, std::nullopt}),
              R"({"date":1.5,"content":{"kind":"tasks","tasks":[]}})");
    EXPECT_EQ(encodeEntry(TasksEntry{Instant{2}, SignedOutContent{}, std::nullopt}),
              R"({"date":2,"content":{"kind":"signedOut"}})");
    EXPECT_EQ(encodeEntry(TasksEntry{Instant{3}, UnavailableContent{}, std::nullopt}),
              R"({"date":3,"content":{"kind":"unavailable"}})");
    EXPECT_EQ(encodeTimeline(Timeline{{TasksEntry{Instant{3}, UnavailableContent{}, std::nullopt}}, Instant{903.125}}),
              R"({"entries":[{"date":3,"content":{"kind":"unavailable"}}],"reloadAfter":903.125})");
}

TEST(EntryJson, RoundTrips) {
    // The numbers are ones a short format would spoil: 763637400.123456 needs fifteen digits, and
    // 0.1 has no exact binary form.
    const TasksEntry entries[] = {
        {Instant{763637400.123456}, TasksContent{{task(), task()}, std::nullopt},
         WidgetTimer{"c", "T", "b", "w", Instant{-5.5}, std::nullopt}},
        {Instant{0.1}, TasksContent{{}, Instant{1e-3}}, std::nullopt},
        {Instant{7}, SignedOutContent{}, std::nullopt},
        {Instant{8}, UnavailableContent{}, std::nullopt},
    };
    for (const auto& entry : entries) {
        auto text = encodeEntry(entry);
        // Ends the test when there is no text, since the next line dereferences it.
        ASSERT_TRUE(text);
        EXPECT_EQ(decodeEntry(*text), entry) << *text;
    }
    Timeline timeline{{entries[0], entries[2]}, Instant{99.75}};
    EXPECT_EQ(decodeTimeline(*encodeTimeline(timeline)), timeline);
}

TEST(EntryJson, DecodingRules) {
    struct Case {
        const char* text;
        bool decodes;
    };
    // Null stands for absent in timer, stale and awaySince. A broken optional member is not
    // dropped, though: stale "x", or a timer with just a cardId, makes the whole entry unreadable.
    const Case cases[] = {
        {R"({"date":1,"content":{"kind":"signedOut"}})", true},
        {R"({"date":1,"content":{"kind":"signedOut"},"timer":null,"extra":[]})", true},
        {R"({"date":1,"content":{"kind":"tasks","tasks":[],"stale":null}})", true},
        {R"({"date":1,"content":{"kind":"tasks"}})", false},
        {R"({"date":1,"content":{"kind":"tasks","tasks":[],"stale":"x"}})", false},
        {R"({"date":1,"content":{"kind":"tasks","tasks":[{"id":"a"}]}})", false},
        {R"({"date":1,"content":{"kind":"asleep"}})", false},
        {R"({"date":1,"content":"signedOut"})", false},
        {R"({"date":"1","content":{"kind":"signedOut"}})", false},
        {R"({"content":{"kind":"signedOut"}})", false},
        {R"({"date":1})", false},
        {R"({"date":1,"content":{"kind":"signedOut"},"timer":{"cardId":"c"}})", false},
        {R"({"date":1,"content":{"kind":"signedOut"},"timer":{"cardId":"c","cardTitle":"t","boardId":"b",)"
         R"("workspaceId":"w","countedSince":5,"awaySince":null}})",
         true},
        {"[]", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeEntry(c.text).has_value(), c.decodes) << c.text;
}

// An instant the calendar cannot hold is no time at all: the entry that carries one is unreadable.
TEST(EntryJson, InstantsOutsideTheUsableRangeAreUnreadable) {
    // Starts with a comma and stays open, so that the texts below can add their times and close
    // both objects with }}.
    const std::string timer = R"(,"timer":{"cardId":"c","cardTitle":"t","boardId":"b","workspaceId":"w",)";
    for (std::string far : {"1e15", "-1e15", "1e308", "-1e308", "3.1e11"}) {
        // The same number goes in turn into date, stale, countedSince, awaySince and dueAt. Even
        // 1e308 is a finite double, so a check for finiteness alone would let it through.
        const std::string texts[] = {
            R"({"date":)" + far + R"(,"content":{"kind":"signedOut"}})",
            R"({"date":1,"content":{"kind":"tasks","tasks":[],"stale":)" + far + "}}",
            R"({"date":1,"content":{"kind":"signedOut"})" + timer + R"("countedSince":)" + far + "}}",
            R"({"date":1,"content":{"kind":"signedOut"})" + timer + R"("countedSince":5,"awaySince":)" + far + "}}",
            R"({"date":1,"content":{"kind":"tasks","tasks":[{"id":"a","title":"T","boardId":"b","boardName":"B",)"
            R"("workspaceId":"w","dueAt":)" +
                far + "}]}}",
        };
        for (const auto& text : texts) EXPECT_FALSE(decodeEntry(text)) << text;
    }
    // 2.9e11 passes and 3.1e11 above does not, so the upper limit lies between them.
    EXPECT_TRUE(decodeEntry(R"({"date":-2.9e11,"content":{"kind":"tasks","tasks":[],"stale":2.9e11}})"));
}

}  // namespace
