/*
 * Runs command lines through parseDemoOptions and checks the resulting options or the error text.
 * Besides plain values, the tests fix how options combine: which of two timer switches wins, what
 * one size option does to the other, and that help does not stop the parsing. The error tests also
 * fix what a message may reveal, since some values are secrets.
 */
#include "tools/demo-backend/demo-options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

// Gives the span a vector to point into, so that tests can write the arguments as a braced list.
// The vector outlives the call, and the options keep their own copies of the texts.
std::expected<DemoOptions, std::string> parse(std::vector<std::string_view> arguments) {
    return parseDemoOptions(arguments);
}

TEST(DemoOptions, DefaultsServeTheSampleOnAnyPort) {
    auto options = parse({});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->action, DemoAction::serve);
    EXPECT_EQ(options->port, 0);
    EXPECT_FALSE(options->cookie);
    EXPECT_FALSE(options->controlToken);
    EXPECT_FALSE(options->sessionFile);
    EXPECT_FALSE(options->generated);
    EXPECT_EQ(options->timerMode, TimerMode::runningWithOpenPause);
    EXPECT_EQ(options->faults, FaultTable{});
}

TEST(DemoOptions, ReadsEveryOption) {
    // "--cookie=sid=a b" is cut at its first "=", so the value keeps the second one.
    // "--latency=tasks:w7=900" is cut the same way, and the fault setting then splits
    // "tasks:w7=900" at its last "=".
    auto options = parse({"--port", "8123", "--cookie=sid=a b", "--control-token", "t0k", "--session-file",
                          "/tmp/x/widget-session.json", "--workspaces", "100", "--tasks-per-workspace=50", "--latency",
                          "tasks=200", "--latency=tasks:w7=900", "--fail", "timer=500", "--no-away", "--threads", "8"});
    // The streamed error() runs only when the assertion fails, which is the only time there is an
    // error to read.
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->port, 8123);
    EXPECT_EQ(options->cookie, "sid=a b");
    EXPECT_EQ(options->controlToken, "t0k");
    EXPECT_EQ(options->sessionFile, "/tmp/x/widget-session.json");
    ASSERT_TRUE(options->generated);
    EXPECT_EQ(options->generated->workspaces, 100);
    EXPECT_EQ(options->generated->tasksPerWorkspace, 50);
    EXPECT_EQ(options->faults.latencyMs.at("tasks"), 200);
    EXPECT_EQ(options->faults.latencyMs.at("tasks:w7"), 900);
    EXPECT_EQ(options->faults.failStatus.at("timer"), 500);
    EXPECT_EQ(options->timerMode, TimerMode::running);
    EXPECT_EQ(options->threads, 8);
}

TEST(DemoOptions, OneSizeOptionKeepsTheOtherDefault) {
    auto options = parse({"--workspaces", "7"});
    ASSERT_TRUE(options && options->generated);
    EXPECT_EQ(options->generated->workspaces, 7);
    EXPECT_EQ(options->generated->tasksPerWorkspace, GeneratedSize{}.tasksPerWorkspace);
}

TEST(DemoOptions, NoTimerWinsOverNoAway) {
    // Both orders are tried because the switches are applied from left to right, and the result
    // must not depend on that.
    for (auto arguments : {std::vector<std::string_view>{"--no-timer", "--no-away"},
                           std::vector<std::string_view>{"--no-away", "--no-timer"}}) {
        auto options = parse(arguments);
        ASSERT_TRUE(options);
        EXPECT_EQ(options->timerMode, TimerMode::none);
    }
}

TEST(DemoOptions, HelpIsAnAction) {
    // Help is recorded as the action while the other arguments are still parsed.
    auto options = parse({"--port", "1", "--help"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->action, DemoAction::showHelp);
    std::string help = demoHelpText();
    for (const char* option : {"--port", "--cookie", "--session-file", "--workspaces", "--tasks-per-workspace",
                               "--no-timer", "--no-away", "--latency", "--fail", "--control-token", "--threads"}) {
        EXPECT_THAT(help, HasSubstr(option)) << option;
    }
}

TEST(DemoOptions, RejectsBadCommandLines) {
    // "-1" after "--port" is taken as its value and fails on the range, not as an unknown option.
    // "--no-timer=1" fails because a switch is only known by its bare name.
    std::vector<std::vector<std::string_view>> cases = {
        {"--bogus"},
        {"--bogus=secret"},
        {"--port"},
        {"--port", "65536"},
        {"--port", "-1"},
        {"--port", "80x"},
        {"--cookie", ""},
        {"--cookie", "a\r\nb"},
        {"--control-token", "x\ty"},
        {"--session-file="},
        {"--workspaces", "-3"},
        {"--latency", "tasks"},
        {"--fail", "timer=99"},
        {"--threads", "0"},
        {"positional"},
        {"--no-timer=1"},
    };
    for (const auto& arguments : cases) {
        auto options = parse(arguments);
        ASSERT_FALSE(options) << arguments.front();
        EXPECT_FALSE(options.error().empty());
    }
}

TEST(DemoOptions, MistakesNameTheArgument) {
    // "--bogus=secret" must be reported without the part after "=", as a mistyped option name
    // could be followed by a real secret.
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=secret"}, "unknown option '--bogus'"},
        {{"positional"}, "unexpected argument 'positional'"},
        {{"--port"}, "option '--port' requires a value"},
    };
    for (const auto& [arguments, mistake] : cases) {
        auto options = parse(arguments);
        ASSERT_FALSE(options) << mistake;
        EXPECT_EQ(options.error(), mistake);
    }
}

TEST(DemoOptions, VersionIsAnAction) {
    auto options = parse({"--version"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->action, DemoAction::showVersion);
}

TEST(DemoOptions, ErrorsNeverEchoTheCookie) {
    auto options = parse({"--cookie", "secret\nvalue"});
    ASSERT_FALSE(options);
    // The line break makes the cookie invalid, so this message comes from the check of the value
    // itself.
    EXPECT_THAT(options.error(), Not(HasSubstr("secret")));
}

}  // namespace
