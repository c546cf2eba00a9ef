/*
 * Writes real files and then looks at their content, mode and neighbours in the folder. Each test
 * gets its own fixture, whose folder goes with it, even when an assertion ends the test early. The
 * failing cases also check the error text.
 */
#include "common/atomic-file.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/temp-folder.h"

namespace {

using testing::HasSubstr;

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream file{path, std::ios::binary};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every name in the folder: a failed or finished write leaves no temporary file behind.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator{folder}) names.push_back(entry.path().filename());
    // A directory is read in no particular order, and ElementsAre compares in order.
    std::sort(names.begin(), names.end());
    return names;
}

struct AtomicFileTest : testing::Test {
    std::filesystem::path folder = makeTemporaryFolder("atomic-file-test");
    ~AtomicFileTest() override { std::filesystem::remove_all(folder); }
};

// With a umask of 0 nothing trims the mode, so 0600 must come from the writer. The umask belongs
// to the whole process, so it is set to 022 before the first assertion that could leave the test.
TEST_F(AtomicFileTest, WritesANewFileWithModeSixHundred) {
    auto path = folder / "session.json";
    ::umask(0);
    auto written = writeFileAtomically(path, "{\"a\":1}\n");
    ::umask(022);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(contentOf(path), "{\"a\":1}\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_THAT(namesIn(folder), testing::ElementsAre("session.json"));
}

TEST_F(AtomicFileTest, ReplacesTheOldContentWhole) {
    auto path = folder / "cache.json";
    // The long content comes first: writing 5 bytes over 100000 without replacing the file would
    // leave a tail of 'x'.
    ASSERT_TRUE(writeFileAtomically(path, std::string(100000, 'x')));
    ASSERT_TRUE(writeFileAtomically(path, "short"));
    EXPECT_EQ(contentOf(path), "short");
    EXPECT_THAT(namesIn(folder), testing::ElementsAre("cache.json"));
}

TEST_F(AtomicFileTest, AMissingFolderSaysWhichCallFailedAndWhy) {
    auto written = writeFileAtomically(folder / "absent" / "file.json", "x");
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), HasSubstr("create "));
    // The temporary file is made beside the target, so its creation is what fails. Its name ends
    // in random characters, hence the match on the part before them.
    EXPECT_THAT(written.error(), HasSubstr("absent/.file.json."));
    EXPECT_THAT(written.error(), HasSubstr("No such file or directory"));
}

// Here the temporary file is written in full and only the rename fails, so this covers the removal
// afterwards. The listing includes names that start with a dot and would show ".taken." with its
// suffix.
TEST_F(AtomicFileTest, AFolderInThePlaceOfTheFileIsLeftAloneAndNothingIsLeftBehind) {
    auto path = folder / "taken";
    std::filesystem::create_directory(path);
    std::ofstream{path / "inside"} << "kept";
    auto written = writeFileAtomically(path, "x");
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), HasSubstr("rename "));
    EXPECT_THAT(written.error(), HasSubstr(path.string() + ": "));
    EXPECT_EQ(contentOf(path / "inside"), "kept");
    EXPECT_THAT(namesIn(folder), testing::ElementsAre("taken"));
}

}  // namespace
