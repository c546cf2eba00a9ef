/*
 * Runs writeSessionFile against a fresh temporary folder in each test and checks what lands on
 * disk: the JSON, the permission bits of the file and its folders, and the error text of a failed
 * write. The fixture makes the folder beforehand and deletes it with its content afterwards, so
 * tests share no state. Modes and text are read straight from the file system, independently of
 * the code under test.
 */
#include "tools/demo-backend/session-file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/demo-backend/wire-json.h"

namespace {

using testing::HasSubstr;
using testing::Not;

namespace fs = std::filesystem;

class SessionFile : public testing::Test {
protected:
    fs::path root;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "demo-session-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs a writable buffer, and the pattern
        // holds the real folder name only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
};

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits, so a regular file with mode 0100600 compares equal to
    // 0600.
    return info.st_mode & 07777;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(SessionFile, MakesMissingFoldersPrivateAndTheFileOwnerOnly) {
    fs::path file = root / "share" / "group-containers" / "Z9K4PQ7TXM.ru.quelt.desktop" / "widget-session.json";
    ASSERT_TRUE(writeSessionFile(file.string(), "http://127.0.0.1:4321", "quelt_session=abc"));
    WireJson written = WireJson::parse(readAll(file));
    EXPECT_EQ(written, (WireJson{{"origin", "http://127.0.0.1:4321"}, {"cookie", "quelt_session=abc"}}));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(modeOf(root / "share"), 0700u);
}

TEST_F(SessionFile, ReplacesAnOldFileInOneStepAndLeavesNoTemporaryFile) {
    fs::path file = root / "widget-session.json";
    { std::ofstream(file) << "old"; }
    ::chmod(file.c_str(), 0644);
    // The old file is 0644 at this point, so 0600 afterwards shows that its mode is not carried
    // over.
    ASSERT_TRUE(writeSessionFile(file.string(), "http://127.0.0.1:1", "a=b"));
    EXPECT_EQ(WireJson::parse(readAll(file))["cookie"], "a=b");
    EXPECT_EQ(modeOf(file), 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root)) ++entries;
    // The one entry is the session file; a temporary left beside it would make two.
    EXPECT_EQ(entries, 1);
}

TEST_F(SessionFile, KeepsExistingFolderModes) {
    fs::create_directory(root / "shared");
    ::chmod((root / "shared").c_str(), 0755);
    ASSERT_TRUE(writeSessionFile((root / "shared" / "s.json").string(), "http://127.0.0.1:1", "a=b"));
    EXPECT_EQ(modeOf(root / "shared"), 0755u);
}

TEST_F(SessionFile, FailsWithoutTheCookieInTheMessage) {
    { std::ofstream(root / "file") << "x"; }
    auto written = writeSessionFile((root / "file" / "widget-session.json").string(), "http://127.0.0.1:1",
                                    "quelt_session=secret");
    // The parent is a regular file, so the folder step fails before the cookie is put into any
    // text.
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), Not(HasSubstr("secret")));
}

}  // namespace
