/*
 * Checks how the reload socket's path follows from the environment and how that path becomes a
 * socket address. A table of cases drives reloadSocketPath, the toReloadAddress tests probe both
 * sides of the length limit, and the last test runs the two steps together through
 * resolveReloadAddress.
 */
#include "tilepush/reload-address.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace {

struct PathCase {
    const char* name;
    // Filled in the order runtime folder, data home, home folder; in the cases below the first
    // absolute one decides.
    PathEnvironment environment;
    std::optional<std::string> expected;
};

// Keeps test names short in listings: the case's name instead of its bytes.
void PrintTo(const PathCase& path, std::ostream* out) { *out << path.name; }

constexpr const char* container = "group-containers/Z9K4PQ7TXM.ru.quelt.desktop/widget-host.sock";

class ReloadSocketPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(ReloadSocketPathTest, FollowsTheEnvironment) {
    EXPECT_EQ(reloadSocketPath(GetParam().environment), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReloadSocketPathTest,
    testing::Values(
        PathCase{"runtimeDir", {"/run/user/1000", "/d", "/home/u"}, "/run/user/1000/ru.quelt.widget-host.sock"},
        PathCase{"runtimeDirTrailingSlash", {"/run/user/1000/", "", ""}, "/run/user/1000/ru.quelt.widget-host.sock"},
        PathCase{"relativeRuntimeDirUsesDataHome", {"run", "/d", "/home/u"}, std::string("/d/") + container},
        PathCase{"noRuntimeDirUsesDataHome", {"", "/d/", ""}, std::string("/d/") + container},
        PathCase{"noDataHomeUsesHome", {"", "", "/home/u"}, std::string("/home/u/.local/share/") + container},
        PathCase{"relativeDataHomeUsesHome", {"", "data", "/home/u"}, std::string("/home/u/.local/share/") + container},
        PathCase{"relativeHomeHasNoContainer", {"", "", "home/u"}, std::nullopt},
        PathCase{"nothingSet", {"", "", ""}, std::nullopt}),
    [](const testing::TestParamInfo<PathCase>& param) { return param.param.name; });

constexpr std::size_t sunPathSize = sizeof(sockaddr_un{}.sun_path);

TEST(ToReloadAddress, KeepsThePathWithItsTerminatingZero) {
    auto address = toReloadAddress("/tmp/x.sock");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->address.sun_family, AF_UNIX);
    EXPECT_STREQ(address->address.sun_path, "/tmp/x.sock");
    // sizeof counts the literal's terminating zero, so the 11 characters of this path add 12 to
    // the offset.
    EXPECT_EQ(address->length, offsetof(sockaddr_un, sun_path) + sizeof("/tmp/x.sock"));
}

TEST(ToReloadAddress, AcceptsTheLongestPathThatFits) {
    // The slash and sunPathSize - 2 letters make sunPathSize - 1 characters, which leaves exactly
    // one byte for the terminating zero.
    std::string path = "/" + std::string(sunPathSize - 2, 'a');
    auto address = toReloadAddress(path);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->address.sun_path[sunPathSize - 1], '\0');
    EXPECT_EQ(address->length, sizeof(sockaddr_un));
}

TEST(ToReloadAddress, RefusesWhatCannotBeAnAddress) {
    EXPECT_FALSE(toReloadAddress(""));
    EXPECT_FALSE(toReloadAddress("/" + std::string(sunPathSize - 1, 'a')));
    // The explicit length of 8 keeps the embedded zero in the view; without it the view would end
    // after "/tmp/a" and be accepted.
    EXPECT_FALSE(toReloadAddress(std::string_view("/tmp/a\0b", 8)));
}

TEST(ResolveReloadAddress, TooLongRuntimeDirGivesNoAddress) {
    std::string longDir = "/" + std::string(200, 'r');
    // The overlong runtime folder still wins, with no fallback to the usable data home.
    EXPECT_FALSE(resolveReloadAddress({longDir, "/d", "/home/u"}));
}

}  // namespace
