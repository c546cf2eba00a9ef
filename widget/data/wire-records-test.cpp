/*
 * Feeds JSON text to decodeEnvelope and compares the record, or the empty optional, that comes
 * back. The same contract is checked for tasks, workspaces, the timer and ignored payloads:
 * unknown members are skipped, an optional member may be missing or null, and one bad field
 * refuses the whole body. Two helpers build task bodies, so a case spells out just the part it
 * varies.
 */
#include "widget/data/wire-records.h"

#include <gtest/gtest.h>

namespace {

// Builds a complete task object and puts extra in before its closing brace, so extra has to begin
// with a comma. The text lives in one static string that the next call overwrites; Case::items
// copies it in time.
const char* task(const char* extra = "") {
    static std::string text;
    text = std::string{R"({"id":"t1","title":"Задача","boardId":"b1","boardName":"Доска")"} + extra + "}";
    return text.c_str();
}

std::optional<MyTasksDto> tasksBody(const std::string& items) {
    return decodeEnvelope<MyTasksDto>(R"({"data":{"items":[)" + items + "]}}");
}

TEST(WireRecords, TasksDecodeWithOptionalMembers) {
    // No decoder reads x, total, meta or the name in doneColumn, and they must not make decoding
    // fail. The second task has null for each optional member that the first one fills.
    auto body = R"({"data":{"items":[{"id":"t1","title":"A","dueAt":"2025-03-14T09:30:00Z","boardId":"b",)"
                R"("boardName":"B","boardColor":"#12ab34","doneColumn":{"id":"c1","name":"Готово"},"x":1},)"
                R"({"id":"t2","title":"B","boardId":"b","boardName":"B","dueAt":null,"boardColor":null,)"
                R"("doneColumn":null}],"total":2},"meta":{}})";
    auto decoded = decodeEnvelope<MyTasksDto>(body);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->items.size(), 2u);
    EXPECT_EQ(decoded->items[0],
              (MyTaskDto{"t1", "A", "2025-03-14T09:30:00Z", "b", "B", "#12ab34", StatusRefDto{"c1"}}));
    EXPECT_EQ(decoded->items[1], (MyTaskDto{"t2", "B", std::nullopt, "b", "B", std::nullopt, std::nullopt}));
}

TEST(WireRecords, TasksMissingNullAndWrongTypes) {
    struct Case {
        std::string items;
        bool decodes;
    };
    // An optional member that is present still needs the right type: a numeric dueAt or a
    // doneColumn without an id refuses the list. Where two tasks are given, the first is complete,
    // and the second, lacking a title, takes it down too.
    const Case cases[] = {
        {"", true},
        {task(), true},
        {task(R"(,"dueAt":null)"), true},
        {task(R"(,"dueAt":"not a date")"), true},  // timestamps stay text
        {task(R"(,"dueAt":1741944600)"), false},
        {task(R"(,"boardColor":5)"), false},
        {task(R"(,"doneColumn":{"id":"c"})"), true},
        {task(R"(,"doneColumn":{"name":"c"})"), false},
        {task(R"(,"doneColumn":{"id":7})"), false},
        {task(R"(,"doneColumn":"c")"), false},
        {R"({"id":7,"title":"A","boardId":"b","boardName":"B"})", false},
        {R"({"id":"t","title":null,"boardId":"b","boardName":"B"})", false},
        {R"({"id":"t","boardId":"b","boardName":"B"})", false},
        {std::string{task()} + R"(,{"id":"t2"})", false},
        {"null", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tasksBody(c.items).has_value(), c.decodes) << c.items;
}

// A bare payload, null data, an array around the envelope and text that is not JSON each give an
// empty optional, not an exception.
TEST(WireRecords, EnvelopeIsRequired) {
    EXPECT_TRUE(decodeEnvelope<MyTasksDto>(R"({"data":{"items":[]}})"));
    EXPECT_EQ(decodeEnvelope<MyTasksDto>(R"({"data":{"items":[]}})")->items.size(), 0u);
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(R"({"items":[]})"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(R"({"data":null})"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(R"({"data":{"items":null}})"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(R"([{"data":{"items":[]}}])"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>("<html>ok</html>"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(""));
}

TEST(WireRecords, Workspaces) {
    auto list = decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":[{"id":"w1","name":"A"},{"id":"w2"}]})");
    ASSERT_TRUE(list);
    // Names are not kept, so w2 decodes although it has none.
    EXPECT_EQ(*list, (std::vector<WorkspaceDto>{{"w1"}, {"w2"}}));
    EXPECT_TRUE(decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":[]})"));
    EXPECT_FALSE(decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":[{"id":1}]})"));
    EXPECT_FALSE(decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":{"id":"w1"}})"));
    EXPECT_FALSE(decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":[{"id":"w1"},null]})"));
}

TEST(WireRecords, Timer) {
    auto onlyNow = decodeEnvelope<MyTimerDto>(R"({"data":{"now":"2025-03-14T10:02:00Z"}})");
    ASSERT_TRUE(onlyNow);
    EXPECT_FALSE(onlyNow->timer);
    EXPECT_FALSE(onlyNow->autopause);
    // The now member is required even without a timer, but it is not checked as a date: x passes
    // below.
    EXPECT_FALSE(decodeEnvelope<MyTimerDto>(R"({"data":{"timer":null}})"));
    EXPECT_TRUE(decodeEnvelope<MyTimerDto>(R"({"data":{"now":"x","timer":null,"autopause":null}})"));

    auto full = decodeEnvelope<MyTimerDto>(
        R"({"data":{"now":"N","timer":{"startedAt":"S","card":{"id":"c","title":"T","boardId":"b","workspaceId":"w"}},)"
        R"("autopause":{"spans":[{"startedAt":"A","endedAt":"B","status":"ACCEPTED"},{"startedAt":"C","endedAt":null,"status":"x"}]}}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->timer, (MyTimerDto::Timer{"S", MyTimerDto::Card{"c", "T", "b", "w"}}));
    ASSERT_TRUE(full->autopause);
    EXPECT_EQ(full->autopause->spans,
              (std::vector<MyTimerDto::Span>{{"A", "B", "ACCEPTED"}, {"C", std::nullopt, "x"}}));

    // A null card is allowed, so the first body fails for its missing startedAt. The second fails
    // because a card that is present needs its workspaceId. Likewise an autopause object needs
    // spans, and a span needs a status.
    for (const char* bad : {
             R"({"data":{"now":"N","timer":{"card":null}}})",
             R"({"data":{"now":"N","timer":{"startedAt":"S","card":{"id":"c","title":"T","boardId":"b"}}}})",
             R"({"data":{"now":"N","timer":"running"}})",
             R"({"data":{"now":"N","autopause":{}}})",
             R"({"data":{"now":"N","autopause":{"spans":[{"startedAt":"A"}]}}})",
             R"({"data":{"now":"N","autopause":{"spans":[{"startedAt":"A","status":"x","endedAt":3}]}}})",
             R"({"data":{"now":5}})",
         })
        EXPECT_FALSE(decodeEnvelope<MyTimerDto>(bad)) << bad;
}

// Presence is what counts, so null is good enough as data. In the second list the data key is
// missing or does not sit in a top-level object.
TEST(WireRecords, IgnoredAcceptsAnyDataButNeedsIt) {
    for (const char* body : {R"({"data":null})", R"({"data":{}})", R"({"data":[1]})", R"({"data":"x"})",
                             R"({"data":false})", R"({"data":{"id":"t","columnId":"c"}})"})
        EXPECT_TRUE(decodeEnvelope<IgnoredDto>(body)) << body;
    for (const char* body : {"{}", "", "null", R"([{"data":1}])", "not json"})
        EXPECT_FALSE(decodeEnvelope<IgnoredDto>(body)) << body;
}

}  // namespace
