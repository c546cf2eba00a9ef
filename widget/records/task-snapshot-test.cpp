/*
 * Tests the snapshot's JSON text and its life as a cache file. The first tests call the encoder
 * and decoder directly on text in memory, comparing exact bytes, round trips and refusals. The
 * later ones go through save, load and remove on a temporary container of their own, and look at
 * the folder as well as at the result, since stray files count as failures. The write-failure test
 * changes settings of the whole process and must put them back before it checks anything.
 */
#include "widget/records/task-snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>

#include "widget/records/testing/temp-container.h"
#include "widget/records/testing/bare-task.h"

namespace {

// Sets every optional member, and its title mixes Cyrillic, quotes and a line break, so that
// escaping and plain UTF-8 output are both exercised. The quarter second has an exact binary form,
// which keeps the expected text short.
WidgetTask fullTask() {
    return WidgetTask{.id = "t1",
                      .title = "Сверстать \"лендинг\"\n",
                      .dueAt = Instant{763637400.25},
                      .boardId = "b1",
                      .boardName = "Сайт",
                      .boardColor = "label-blue",
                      .workspaceId = "w1",
                      .doneColumnId = "c9"};
}

TEST(TaskSnapshot, EncodesCompactlyWithAbsentMembersLeftOut) {
    // The second task has no optional members: its expected object goes from title straight to
    // boardId, with no null in between.
    TaskSnapshot snapshot{Instant{763743600}, {fullTask(), bareTask("t2", "T", "B")}};
    EXPECT_EQ(encodeSnapshot(snapshot),
              R"({"fetchedAt":763743600,"tasks":[{"id":"t1","title":"Сверстать \"лендинг\"\n","dueAt":763637400.25,)"
              R"("boardId":"b1","boardName":"Сайт","boardColor":"label-blue","workspaceId":"w1","doneColumnId":"c9"},)"
              R"({"id":"t2","title":"T","boardId":"b","boardName":"B","workspaceId":"w"}]})");
}

TEST(TaskSnapshot, TimeNumbersReadBackAsTheSameDouble) {
    // The values are chosen to strain number output: 0.1 and the added third have no exact binary
    // form, one time is negative, and 1e-7 is small enough to invite an exponent.
    for (double seconds : {0.1, 763637400.25, 763637400.123456, -978307200.5, 1e-7, 7.636374e8 + 1.0 / 3.0}) {
        TaskSnapshot snapshot{Instant{seconds}, {fullTask()}};
        // The due time differs from fetchedAt, so a mix-up of the two would show in the
        // comparison.
        snapshot.tasks[0].dueAt = Instant{seconds + 0.3};
        auto text = encodeSnapshot(snapshot);
        ASSERT_TRUE(text);
        auto back = decodeSnapshot(*text);
        ASSERT_TRUE(back) << *text;
        // Snapshot equality compares the doubles themselves, with no tolerance, so a single lost
        // digit fails here.
        EXPECT_EQ(*back, snapshot) << *text;
    }
}

TEST(TaskSnapshot, RefusesToEncodeWhatJsonCannotHold) {
    // JSON has no spelling for NaN. The task list is empty, so the refusal can only come from
    // fetchedAt.
    TaskSnapshot nan{Instant{std::numeric_limits<double>::quiet_NaN()}, {}};
    EXPECT_FALSE(encodeSnapshot(nan));
    // The byte 0xff cannot occur anywhere in valid UTF-8, and here it is the task's id.
    TaskSnapshot badText{Instant{1}, {bareTask("\xff")}};
    EXPECT_FALSE(encodeSnapshot(badText));
}

TEST(TaskSnapshot, DecodingRejectsTheWholeFileForOneBadTask) {
    struct Case {
        const char* text;
        bool readable;
    };
    // Used only for the mixed list at the end of the test.
    const char* good = R"({"id":"a","title":"T","boardId":"b","boardName":"B","workspaceId":"w"})";
    // The readable cases show what is tolerated: unknown members at both levels, and null for an
    // optional member. A required member that is null, missing or of another type makes the text
    // unreadable, as does an optional one of the wrong type.
    const Case cases[] = {
        {R"({"fetchedAt":1,"tasks":[]})", true},
        {R"({"fetchedAt":1.5,"tasks":[],"other":{}})", true},
        {R"({"fetchedAt":1,"tasks":[{"id":"a","title":"T","boardId":"b","boardName":"B","workspaceId":"w",)"
         R"("dueAt":null,"boardColor":null,"doneColumnId":null,"more":1}]})",
         true},
        {R"({"fetchedAt":1,"tasks":[{"id":"a","boardId":"b","boardName":"B","workspaceId":"w"}]})", false},
        {R"({"fetchedAt":1,"tasks":[{"id":"a","title":null,"boardId":"b","boardName":"B","workspaceId":"w"}]})", false},
        {R"({"fetchedAt":1,"tasks":[{"id":7,"title":"T","boardId":"b","boardName":"B","workspaceId":"w"}]})", false},
        {R"({"fetchedAt":1,"tasks":[{"id":"a","title":"T","boardId":"b","boardName":"B","workspaceId":"w",)"
         R"("dueAt":"2025-01-01T00:00:00Z"}]})",
         false},
        {R"({"fetchedAt":1,"tasks":[{"id":"a","title":"T","boardId":"b","boardName":"B","workspaceId":"w",)"
         R"("boardColor":3}]})",
         false},
        {R"({"fetchedAt":1,"tasks":[7]})", false},
        {R"({"fetchedAt":"1","tasks":[]})", false},
        {R"({"fetchedAt":null,"tasks":[]})", false},
        {R"({"tasks":[]})", false},
        {R"({"fetchedAt":1})", false},
        {R"({"fetchedAt":1,"tasks":{}})", false},
        // A time the calendar cannot hold makes the cache corrupt, not a made-up time.
        {R"({"fetchedAt":1e308,"tasks":[]})", false},
        {R"({"fetchedAt":-1e15,"tasks":[]})", false},
        {R"({"fetchedAt":1e15,"tasks":[]})", false},
        {R"({"fetchedAt":2.9e11,"tasks":[]})", true},
        {R"({"fetchedAt":1,"tasks":[{"id":"a","title":"T","boardId":"b","boardName":"B","workspaceId":"w",)"
         R"("dueAt":-1e300}]})",
         false},
        {"[]", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeSnapshot(c.text).has_value(), c.readable) << c.text;
    // Two good tasks come before one that has only an id, so a decoder that kept what it had read
    // so far would return two tasks and fail the test.
    auto mixed = std::string{R"({"fetchedAt":1,"tasks":[)"} + good + "," + good + R"(,{"id":"b"}]})";
    EXPECT_FALSE(decodeSnapshot(mixed));
}

TEST(TaskSnapshot, NullOptionalsReadBackAbsent) {
    auto snapshot = decodeSnapshot(
        R"({"fetchedAt":2,"tasks":[{"id":"a","title":"T","dueAt":null,"boardId":"b","boardName":"B","workspaceId":"w"}]})");
    // Stops the test here on failure, because the lines below dereference the snapshot.
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->tasks[0].dueAt);
    EXPECT_FALSE(snapshot->tasks[0].boardColor);
    EXPECT_FALSE(snapshot->tasks[0].doneColumnId);
}

TEST(TaskSnapshot, SaveAndLoadRoundTripWithPrivateMode) {
    TempContainer container;
    TaskSnapshot snapshot{Instant{763743600.5}, {fullTask(), bareTask("t2", "T", "B")}};
    // Saving goes first: the load, the mode and the folder count below all depend on the file it
    // makes.
    ASSERT_TRUE(snapshot.save(container.shared()));
    EXPECT_EQ(TaskSnapshot::load(container.shared()), snapshot);
    struct stat info {};
    ASSERT_EQ(::stat(container.file(cacheFileName).c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; 0600 leaves read and write to the owner and
    // nothing to group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the cache itself is left in the folder: no temporary files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{container.folder}, {}), 1);
}

TEST(TaskSnapshot, SaveReplacesAndWithoutContainerWritesNothing) {
    {
        TempContainer container;
        ASSERT_TRUE((TaskSnapshot{Instant{1}, {bareTask("a")}}.save(container.shared())));
        // The second snapshot is empty, so any trace of task "a" in the exact text below would
        // mean that the old content was merged or left behind.
        ASSERT_TRUE((TaskSnapshot{Instant{2}, {}}.save(container.shared())));
        EXPECT_EQ(container.read(cacheFileName), R"({"fetchedAt":2,"tasks":[]})");
    }
    {
        // With false the container only names its folder and does not create it; the second half
        // of this block relies on that.
        TempContainer container{false};
        // A default ContainerFolder yields no path, so save stops before encoding and returns the
        // fixed text rather than a system error.
        auto saved = TaskSnapshot{Instant{1}, {}}.save(ContainerFolder{});
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), noContainerText);
        EXPECT_FALSE(TaskSnapshot::load(ContainerFolder{}));
        // A container folder that is not there is not made.
        saved = TaskSnapshot{Instant{1}, {}}.save(container.shared());
        ASSERT_FALSE(saved);
        EXPECT_THAT(saved.error(), ::testing::HasSubstr("No such file or directory"));
        EXPECT_FALSE(std::filesystem::exists(container.root / "group-containers"));
        EXPECT_FALSE(TaskSnapshot::load(container.shared()));
    }
}

TEST(TaskSnapshot, FailedWriteKeepsThePreviousFile) {
    TempContainer container;
    ASSERT_TRUE((TaskSnapshot{Instant{1}, {bareTask("a")}}.save(container.shared())));
    // Keeps the exact bytes, not a decoded snapshot, so that even a rewrite with equal meaning but
    // different text would be noticed.
    auto before = container.read(cacheFileName);
    // A file size limit makes the write itself fail, whatever the user's privileges.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns an
    // error that save can report.
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Sixteen bytes are used up by {"fetchedAt":2," alone, so the text cannot fit. Only the soft
    // limit is lowered; the untouched hard limit lets the old value be restored.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only stored here. Its checks wait until the limit and the handler are back,
    // since a failed ASSERT returns at once and would leave later tests under the small limit.
    auto written = TaskSnapshot{Instant{2}, {bareTask("b"), bareTask("c")}}.save(container.shared());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    // The failure keeps its cause: the call, the file and the system's words.
    ASSERT_FALSE(written);
    // Only the folder is fixed in this check; the name of the file being written after the slash
    // is left open.
    EXPECT_THAT(written.error(), ::testing::StartsWith("write " + container.folder.string() + "/"));
    EXPECT_THAT(written.error(), ::testing::EndsWith(": File too large"));
    EXPECT_EQ(container.read(cacheFileName), before);
    // The single entry is the old cache, so the partly written file has not been left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{container.folder}, {}), 1);
}

TEST(TaskSnapshot, UnreadableFileIsAbsent) {
    TempContainer container;
    // The JSON stops inside the array, so the file can be read but its text cannot be parsed.
    container.write(cacheFileName, R"({"fetchedAt":1,"tasks":[)");
    EXPECT_FALSE(TaskSnapshot::load(container.shared()));
    std::filesystem::remove(container.file(cacheFileName));
    // A directory under the cache's name makes the read itself fail, where the truncated text
    // above failed in the parser.
    std::filesystem::create_directory(container.file(cacheFileName));
    EXPECT_FALSE(TaskSnapshot::load(container.shared()));
}

TEST(TaskSnapshot, RemoveDropsEveryTaskWithTheIdAndKeepsFetchedAt) {
    TempContainer container;
    // The two "a" tasks are not neighbours, so removing just the first match, or one run of
    // matches, would leave one behind. The fraction in fetchedAt shows that the time survives the
    // rewrite unrounded.
    ASSERT_TRUE((TaskSnapshot{Instant{763743600.25}, {bareTask("a"), bareTask("b"), bareTask("a"), bareTask("c")}}.save(
        container.shared())));
    TaskSnapshot::remove(container.shared(), "a");
    EXPECT_EQ(TaskSnapshot::load(container.shared()),
              (TaskSnapshot{Instant{763743600.25}, {bareTask("b"), bareTask("c")}}));
}

TEST(TaskSnapshot, RemoveOfUnknownIdRewritesTheSameContent) {
    TempContainer container;
    ASSERT_TRUE((TaskSnapshot{Instant{5.5}, {bareTask("a")}}.save(container.shared())));
    auto before = container.read(cacheFileName);
    // The id differs from "a" only in case, so this also shows that ids are compared exactly.
    TaskSnapshot::remove(container.shared(), "A");
    EXPECT_EQ(container.read(cacheFileName), before);
}

TEST(TaskSnapshot, RemoveWithoutCacheCreatesNothing) {
    TempContainer container;
    TaskSnapshot::remove(container.shared(), "a");
    // Zero entries rules out the lock file too: remove looks for a cache before it opens the lock.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{container.folder}, {}), 0);
}

}  // namespace
