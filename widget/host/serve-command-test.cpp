// `quelt-widgets serve` as the shell starts it: its first line is its URL, unless it cannot tell
// who connects, when it says why and ends before printing one.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/child-process.h"
#include "testing/temp-folder.h"

namespace {

using namespace std::chrono_literals;

struct ServeCommandTest : testing::Test {
    std::filesystem::path work = makeTemporaryFolder("quelt-serve");
    void TearDown() override { std::filesystem::remove_all(work); }

    ChildCommand serve(std::vector<std::string> prefix) {
        ChildCommand command;
        command.argv = std::move(prefix);
        for (const char* word : {QUELT_WIDGETS_PATH, "serve", "--port", "0"}) command.argv.emplace_back(word);
        command.environment["XDG_DATA_HOME"] = (work / "data").string();
        command.environment["XDG_RUNTIME_DIR"] = work.string();
        command.output = ChildStream::pipe;
        command.error = ChildStream::pipe;
        return command;
    }
};

TEST_F(ServeCommandTest, PrintsItsAddressFirst) {
    ASSERT_FALSE(work.empty());
    auto child = spawnChild(serve({}));
    ASSERT_TRUE(child) << child.error();
    auto line = readLineWithin(*child, 10s);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("http://127.0.0.1:")) << *line;
    stopChild(*child);
}

// As under a unit's RestrictAddressFamilies= without AF_NETLINK: the host would have to refuse
// every connection, its user's too, so it does not start.
TEST_F(ServeCommandTest, WhereTheKernelCannotTellWhoConnectsItStopsWithTheReason) {
    ASSERT_FALSE(work.empty());
    auto result = runChild(serve({WITHOUT_NETLINK_PATH}), 20s);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.exitStatus, -1);  // it ended by itself
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.errorOutput.find("cannot tell who connects"), std::string::npos) << result.errorOutput;
    EXPECT_NE(result.errorOutput.find("Address family not supported"), std::string::npos) << result.errorOutput;
}

}  // namespace
