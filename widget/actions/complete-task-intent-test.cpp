/*
 * Calls CompleteTaskIntent::perform in this process against a fake backend and a temporary
 * container, and checks three things: the returned failure, the requests the backend saw, and the
 * cached tasks afterwards. The fixture signs in before each test, so a test that needs another
 * state changes it first. Most tests save a snapshot, set the backend's answer, perform the action
 * and read the cache back. The central rule is that the cache changes only after the backend has
 * accepted the change.
 */
#include "widget/actions/complete-task-intent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "widget/records/task-snapshot.h"
#include "widget/backend/testing/fake-backend.h"
#include "widget/records/testing/temp-container.h"
#include "widget/records/testing/bare-task.h"

namespace {

using ::testing::HasSubstr;

WidgetTask cached(std::string id) {
    auto task = bareTask(std::move(id));
    task.doneColumnId = "done";
    return task;
}

// Keeps the snapshot's order and any duplicates, so a comparison also catches a repeated id. A
// missing snapshot gives the same empty list as one without tasks.
std::vector<std::string> cachedIds(const TempContainer& container) {
    std::vector<std::string> ids;
    if (auto snapshot = TaskSnapshot::load(container.shared()))
        for (const auto& task : snapshot->tasks) ids.push_back(task.id);
    return ids;
}

// Gives no value on success, so a test that expects a failure reports a mismatch instead of
// reading an error that is not there.
std::optional<QueltError> failureOf(const QueltResult<void>& result) {
    if (result) return std::nullopt;
    return result.error().kind;
}

struct CompleteTaskIntentTest : ::testing::Test {
    HttpEngine engine;
    TempContainer container;
    FakeBackend backend;

    void SetUp() override { container.writeSession(backend.origin()); }
};

TEST(CompleteTaskIntentRecord, DeclaredProperties) {
    EXPECT_EQ(CompleteTaskIntent::title, "Отметить задачу выполненной");
    EXPECT_FALSE(CompleteTaskIntent::isDiscoverable);
    EXPECT_EQ(CompleteTaskIntent::taskIdParameterTitle, "Задача");
    EXPECT_EQ(CompleteTaskIntent::columnIdParameterTitle, "Статус");
    // Both ids have to start empty, because perform takes an empty id as one that was not given.
    CompleteTaskIntent unset;
    EXPECT_TRUE(unset.taskId.empty());
    EXPECT_TRUE(unset.columnId.empty());
    CompleteTaskIntent set{"t", "c"};
    EXPECT_EQ(set.taskId, "t");
    EXPECT_EQ(set.columnId, "c");
}

TEST_F(CompleteTaskIntentTest, SignedOutSendsNothingAndKeepsTheCache) {
    std::filesystem::remove(container.file("widget-session.json"));
    ASSERT_TRUE((TaskSnapshot{Instant{10}, {cached("a")}}.save(container.shared())));
    // The raw text is compared, not the decoded tasks, so even a rewrite that kept the same tasks
    // but changed the text would be noticed.
    auto before = container.read(cacheFileName);
    auto result = CompleteTaskIntent{"a", "done"}.perform(engine, container.shared());
    EXPECT_EQ(failureOf(result), QueltError::signedOut);
    EXPECT_THAT(result.error().cause, HasSubstr("no session: "));
    EXPECT_THAT(result.error().cause, HasSubstr("widget-session.json: missing"));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(container.read(cacheFileName), before);
}

TEST_F(CompleteTaskIntentTest, BackendFailureComesBackUnchangedAndKeepsTheTask) {
    struct Case {
        FakeAnswer answer;
        QueltError expected;
        const char* cause;
    };
    // A success status alone is not enough: the 204 has no JSON and the second 200 has no "data"
    // member, and both count as unavailable. Among these answers only the 401 means signed out.
    const Case cases[] = {
        {{500, R"({"error":"boom"})"}, QueltError::unavailable, "/api/cards/a: HTTP 500"},
        {{401, ""}, QueltError::signedOut, "/api/cards/a: HTTP 401"},
        {{204, ""}, QueltError::unavailable, "/api/cards/a: the answer does not decode: not JSON"},
        {{200, "{}"}, QueltError::unavailable, "/api/cards/a: the answer does not decode: data: missing"},
    };
    for (const auto& c : cases) {
        // Saved again for each case, so a removal in one case cannot affect the next.
        ASSERT_TRUE((TaskSnapshot{Instant{10}, {cached("a"), cached("b")}}.save(container.shared())));
        backend.setComplete(c.answer);
        auto result = CompleteTaskIntent{"a", "done"}.perform(engine, container.shared());
        EXPECT_EQ(failureOf(result), c.expected) << c.answer.status;
        // The check above does not stop the test, so the cause is read only if there really is an
        // error.
        if (!result) {
            EXPECT_THAT(result.error().cause, HasSubstr(c.cause));
        }
        EXPECT_EQ(cachedIds(container), (std::vector<std::string>{"a", "b"})) << c.answer.status;
    }
}

TEST_F(CompleteTaskIntentTest, SuccessRemovesEveryTaskWithTheIdAndKeepsFetchedAt) {
    // The id "a" stands first and last with another task between, so removing just the first match
    // would leave one behind. The time has a fraction that a binary floating-point number holds
    // exactly, so it can be compared for equality after saving and loading.
    ASSERT_TRUE(
        (TaskSnapshot{Instant{763637400.25}, {cached("a"), cached("b"), cached("a")}}.save(container.shared())));
    // "data" has to be present but may be null, unlike the empty object in the failure cases.
    backend.setComplete({200, R"({"data":null})"});
    EXPECT_TRUE((CompleteTaskIntent{"a", "done"}.perform(engine, container.shared())));
    auto snapshot = TaskSnapshot::load(container.shared());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->fetchedAt, Instant{763637400.25});
    EXPECT_EQ(cachedIds(container), (std::vector<std::string>{"b"}));
}

TEST_F(CompleteTaskIntentTest, NoCacheStaysNoCache) {
    EXPECT_TRUE((CompleteTaskIntent{"a", "done"}.perform(engine, container.shared())));
    // Removal with no cache file must not create one, as an empty snapshot would look like a
    // fetched list without tasks.
    EXPECT_FALSE(container.exists(cacheFileName));
    EXPECT_EQ(backend.requests().size(), 1u);
}

TEST_F(CompleteTaskIntentTest, ThePatchOnTheWire) {
    EXPECT_TRUE((CompleteTaskIntent{"team/a b", "col 1"}.perform(engine, container.shared())));
    auto seen = backend.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "PATCH");
    // The id stays one path segment on the wire: its "/" is encoded.
    EXPECT_EQ(seen[0].target, "/api/cards/team%2Fa%20b");
    // Only the path is percent-encoded; in the JSON body the blank in the column id stays as it
    // is.
    EXPECT_EQ(seen[0].body, R"({"columnId":"col 1"})");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("Cookie"), "sid=s3cr3t");
}

TEST_F(CompleteTaskIntentTest, UnsetParametersSendNothing) {
    // The session is loaded before the ids are checked, so this relies on the one written in
    // SetUp; without it the failure would be signedOut.
    auto noTask = CompleteTaskIntent{}.perform(engine, container.shared());
    EXPECT_EQ(failureOf(noTask), QueltError::unavailable);
    EXPECT_EQ(noTask.error().cause, "no task id given: nothing was sent");
    auto noColumn = CompleteTaskIntent{"a", ""}.perform(engine, container.shared());
    EXPECT_EQ(failureOf(noColumn), QueltError::unavailable);
    EXPECT_EQ(noColumn.error().cause, "no column id given: nothing was sent");
    EXPECT_TRUE(backend.requests().empty());
}

// Twenty threads share one engine and one container, so both the requests and the cache updates
// overlap within a single process. A lost update would show as an extra id beside "keep".
TEST_F(CompleteTaskIntentTest, ConcurrentCompletionsLoseNoRemoval) {
    constexpr int count = 20;
    std::vector<WidgetTask> tasks;
    for (int i = 0; i < count; ++i) tasks.push_back(cached("t" + std::to_string(i)));
    tasks.push_back(cached("keep"));
    ASSERT_TRUE((TaskSnapshot{Instant{42}, tasks}.save(container.shared())));
    std::vector<std::thread> actions;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < count; ++i)
        actions.emplace_back([this, i, &succeeded] {
            if (CompleteTaskIntent{"t" + std::to_string(i), "done"}.perform(engine, container.shared())) ++succeeded;
        });
    // All threads must be finished before the counter and the cache are read, and before the
    // fixture they use is destroyed.
    for (auto& action : actions) action.join();
    EXPECT_EQ(succeeded.load(), count);
    EXPECT_EQ(cachedIds(container), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(TaskSnapshot::load(container.shared())->fetchedAt, Instant{42});
}

}  // namespace
