/*
 * Feeds raw answer bodies to decodeEnvelope and checks what is decoded, what is refused and how
 * the refusal reads. A body passes a scan for depth and number of values, then the parser, then
 * the decoder for the type under "data", and the first failure ends the whole decode with a
 * message. The tests follow those stages: first the members of each record, then the error paths,
 * and last the two limits of the scan. Timestamps are plain text at this level, so placeholders
 * such as "S" serve as well as real times.
 */
#include "widget/backend/wire-records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// One task with its required members; extra goes in before the closing brace and so must start
// with a comma. The pointer leads into a static string that the next call overwrites, so the
// result has to be copied before then, as the std::string in each Case does.
const char* task(const char* extra = "") {
    static std::string text;
    text = std::string{R"({"id":"t1","title":"Задача","boardId":"b1","boardName":"Доска")"} + extra + "}";
    return text.c_str();
}

// Wraps comma-separated items in the envelope; an empty string gives an empty list.
auto tasksBody(const std::string& items) { return decodeEnvelope<MyTasksDto>(R"({"data":{"items":[)" + items + "]}}"); }

TEST(WireRecords, TasksDecodeWithOptionalMembers) {
    // The first item has every member plus ones the decoder does not read (x, the column's name,
    // total, meta), which must not disturb it. The second has null for the optional members, which
    // decodes like leaving them out.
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
    // Optional members may be missing or null but not of another type, while required ones must be
    // strings. A column that is present needs its id, although the column itself may be absent.
    // One unusable item refuses the whole list, as the case with a second item holding only an id
    // shows.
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

TEST(WireRecords, EnvelopeIsRequired) {
    EXPECT_TRUE(decodeEnvelope<MyTasksDto>(R"({"data":{"items":[]}})"));
    // An empty list is a valid answer, distinct from a missing or null one.
    EXPECT_EQ(decodeEnvelope<MyTasksDto>(R"({"data":{"items":[]}})")->items.size(), 0u);
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(R"({"items":[]})"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(R"({"data":null})"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(R"({"data":{"items":null}})"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(R"([{"data":{"items":[]}}])"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>("<html>ok</html>"));
    EXPECT_FALSE(decodeEnvelope<MyTasksDto>(""));
}

TEST(WireRecords, Workspaces) {
    // Only the id is read, so the second workspace decodes without a name.
    auto list = decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":[{"id":"w1","name":"A"},{"id":"w2"}]})");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<WorkspaceDto>{{"w1"}, {"w2"}}));
    EXPECT_TRUE(decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":[]})"));
    EXPECT_FALSE(decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":[{"id":1}]})"));
    EXPECT_FALSE(decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":{"id":"w1"}})"));
    // A null element is not skipped: it fails the list even though the first element is good.
    EXPECT_FALSE(decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":[{"id":"w1"},null]})"));
}

// "now" is the one required member of the timer's answer; timer and autopause may each be missing
// or null, which is how an idle timer arrives.
TEST(WireRecords, Timer) {
    auto onlyNow = decodeEnvelope<MyTimerDto>(R"({"data":{"now":"2025-03-14T10:02:00Z"}})");
    ASSERT_TRUE(onlyNow);
    EXPECT_FALSE(onlyNow->timer);
    EXPECT_FALSE(onlyNow->autopause);
    // Fails for the missing "now", not for the null timer, as the next check shows.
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

    // Each body breaks one rule. The first fails for its missing startedAt, since a null card is
    // allowed; the fifth for a span without a status, since a missing endedAt only means an open
    // pause.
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

TEST(WireRecords, IgnoredAcceptsAnyDataButNeedsIt) {
    // Nothing inside "data" is looked at, so even null passes; the member only has to exist in an
    // outer object.
    for (const char* body : {R"({"data":null})", R"({"data":{}})", R"({"data":[1]})", R"({"data":"x"})",
                             R"({"data":false})", R"({"data":{"id":"t","columnId":"c"}})"})
        EXPECT_TRUE(decodeEnvelope<IgnoredDto>(body)) << body;
    for (const char* body : {"{}", "", "null", R"([{"data":1}])", "not json"})
        EXPECT_FALSE(decodeEnvelope<IgnoredDto>(body)) << body;
}

// A failure names the first unusable member by its path from the envelope, or quotes the parser.
TEST(WireRecords, FailuresSayWhere) {
    // A valid first item, so that the broken one after it must be reported with index 1.
    const char* good = R"({"id":"t1","title":"A","boardId":"b","boardName":"B"})";
    struct Case {
        std::string body;
        const char* where;
    };
    // The path grows from the inside out: "title: ..." becomes "[1].title: ...", then
    // "items[1].title: ..." and finally "data.items[1].title: ...". A dot is put between two parts
    // unless the inner one starts with a bracket or a colon, which is why a null payload reads
    // "data: not an object but null". Failures of the outer value itself have no path.
    const Case cases[] = {
        {std::string{R"({"data":{"items":[)"} + good + R"(,{"id":"t2","boardId":"b","boardName":"B"}]}})",
         "data.items[1].title: missing, null or not a string"},
        {R"({"data":{"items":[{"id":"t1","title":"A","boardId":"b","boardName":"B","doneColumn":{}}]}})",
         "data.items[0].doneColumn.id: missing, null or not a string"},
        {R"({"data":{"items":[{"id":"t1","title":"A","boardId":"b","boardName":"B","dueAt":5}]}})",
         "data.items[0].dueAt: not a string"},
        {R"({"data":{"items":[1]}})", "data.items[0]: not an object but number"},
        {R"({"data":{"items":{}}})", "data.items: not an array but object"},
        {R"({"data":{}})", "data.items: missing"},
        {R"({"data":null})", "data: not an object but null"},
        {R"({"items":[]})", "data: missing"},
        {R"([{"data":1}])", "not an object but array"},
        {"<html>ok</html>", "not JSON: [json.exception.parse_error.101] parse error at line 1, column 1"},
        {"", "not JSON: "},
    };
    for (const auto& c : cases) {
        auto decoded = decodeEnvelope<MyTasksDto>(c.body);
        ASSERT_FALSE(decoded) << c.body;
        // Compared as a part because the parser adds its own wording after "not JSON: ".
        EXPECT_THAT(decoded.error(), HasSubstr(c.where)) << c.body;
    }
    auto workspaces = decodeEnvelope<std::vector<WorkspaceDto>>(R"({"data":[{"id":"w1"},{"id":1}]})");
    ASSERT_FALSE(workspaces);
    EXPECT_EQ(workspaces.error(), "data[1].id: missing, null or not a string");
    auto timer = decodeEnvelope<MyTimerDto>(R"({"data":{"now":"N","autopause":{"spans":[{"startedAt":"A"}]}}})");
    ASSERT_FALSE(timer);
    EXPECT_EQ(timer.error(), "data.autopause.spans[0].status: missing, null or not a string");
}

// Nesting deeper than any answer has is refused before a parse could take tens of times its bytes;
// brackets inside strings are text.
TEST(WireRecords, DeepNestingIsRefusedBeforeParsing) {
    // The envelope's object is a level too, so depth brackets make depth + 1 levels, and
    // maxAnswerDepth - 1 is the most that passes.
    auto nested = [](std::size_t depth) {
        return "{\"data\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    EXPECT_TRUE(decodeEnvelope<IgnoredDto>(nested(maxAnswerDepth - 1)));
    for (std::size_t depth : {std::size_t(maxAnswerDepth), std::size_t{3'500'000}}) {
        auto decoded = decodeEnvelope<IgnoredDto>(nested(depth));
        ASSERT_FALSE(decoded) << depth;
        // The text before the brackets takes bytes 0 to 7 and the envelope is level 1, so the 64th
        // bracket opens level 65 at byte 8 + 63 = 71. The scan stops there, so both depths give
        // the same message.
        EXPECT_EQ(decoded.error(), "nested deeper than 64 levels at byte 71");
    }
    // The hundred brackets would pass the limit if they counted. The escaped quote does not end
    // the string, so the brace after it is text as well.
    EXPECT_TRUE(decodeEnvelope<IgnoredDto>("{\"data\":\"" + std::string(100, '[') + "\\\"{\"}"));
    auto workspaces = decodeEnvelope<std::vector<WorkspaceDto>>(nested(3'500'000));
    ASSERT_FALSE(workspaces);
    EXPECT_THAT(workspaces.error(), HasSubstr("nested deeper than 64 levels"));
}

// So are more values than any answer has: each costs tens of bytes parsed, whatever its text.
TEST(WireRecords, TooManyValuesAreRefusedBeforeParsing) {
    // A list of count zeros, for a count of at least 1. The scan starts at 1 and adds one for each
    // of the two opening brackets and for each of the count - 1 commas, which makes count + 2.
    auto zeros = [](std::size_t count) {
        std::string body = "{\"data\":[0";
        for (std::size_t i = 1; i < count; ++i) body += ",0";
        return body + "]}";
    };
    // 49998 zeros come to exactly 50000, which still passes; one more gives 50001 and is refused.
    EXPECT_TRUE(decodeEnvelope<IgnoredDto>(zeros(maxAnswerValues - 2)));  // the envelope and its array count too
    auto refused = decodeEnvelope<IgnoredDto>(zeros(maxAnswerValues - 1));
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), HasSubstr("more than 50000 values"));
    // Commas inside a string are not counted, so this long text is still a single value.
    EXPECT_TRUE(decodeEnvelope<IgnoredDto>("{\"data\":\"" + std::string(100'000, ',') + "\"}"));
}

}  // namespace
