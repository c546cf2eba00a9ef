#include "cli/program-arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string_view>;

// The command line as a failure message shows it: each argument in brackets.
std::string shown(const Arguments& arguments) {
    std::string text;
    for (auto argument : arguments) text += "[" + std::string(argument) + "]";
    return text;
}

struct BareCase {
    Arguments arguments;
    QueltRequest expected;
};

TEST(BareProgramRequest, EachCommandLine) {
    const BareCase cases[] = {
        {{}, QueltRequest::run},
        {{"--help"}, QueltRequest::help},
        {{"-h"}, QueltRequest::help},
        {{"--version"}, QueltRequest::version},
        {{"--verbose"}, QueltRequest::misuse},
        {{"-"}, QueltRequest::misuse},
        {{""}, QueltRequest::misuse},
        {{"--help", "--version"}, QueltRequest::misuse},
        {{"--version", "extra"}, QueltRequest::misuse},
        {{"--HELP"}, QueltRequest::misuse},
        {{"--help="}, QueltRequest::misuse},
        {{"help"}, QueltRequest::misuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bareProgramRequest(c.arguments), c.expected) << shown(c.arguments);
    }
}

struct SubcommandCase {
    Arguments arguments;
    QueltRequest expected;
    std::size_t subcommand = 0;
};

TEST(SubcommandRequest, EachCommandLine) {
    const std::string_view names[] = {"placeholder", "render", "serve"};
    const SubcommandCase cases[] = {
        {{}, QueltRequest::misuse},
        {{"placeholder"}, QueltRequest::run, 0},
        {{"render", "--family", "small"}, QueltRequest::run, 1},
        {{"serve", "--port", "0"}, QueltRequest::run, 2},
        // The subcommand judges its own arguments, wrong ones included.
        {{"placeholder", "--bogus"}, QueltRequest::run, 0},
        {{"render", "--family", "--help"}, QueltRequest::run, 1},
        {{"--help"}, QueltRequest::help},
        {{"-h"}, QueltRequest::help},
        {{"--version"}, QueltRequest::version},
        {{"render", "--help"}, QueltRequest::help},
        {{"serve", "-h"}, QueltRequest::help},
        {{"unknown"}, QueltRequest::misuse},
        {{"--port", "0"}, QueltRequest::misuse},
        {{"Placeholder"}, QueltRequest::misuse},
        {{""}, QueltRequest::misuse},
        {{"--help", "render"}, QueltRequest::misuse},
        {{"--version", "--help"}, QueltRequest::misuse},
    };
    for (const auto& c : cases) {
        const auto choice = subcommandRequest(c.arguments, names);
        EXPECT_EQ(choice.request, c.expected) << shown(c.arguments);
        if (c.expected == QueltRequest::run) {
            EXPECT_EQ(choice.subcommand, c.subcommand) << shown(c.arguments);
        }
    }
}

// What answerCommandLine wrote on each stream, and its status.
struct Answer {
    int status;
    std::string out;
    std::string err;
};

Answer answer(QueltRequest request) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Answer result{answerCommandLine(request, "prog", "usage: prog\n"), "", ""};
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(AnswerRequest, HelpOnStandardOutputMisuseOnStandardError) {
    auto help = answer(QueltRequest::help);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "usage: prog\n");
    EXPECT_EQ(help.err, "");

    auto version = answer(QueltRequest::version);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "prog " + std::string(queltVersion()) + "\n");
    EXPECT_EQ(version.err, "");

    auto misuse = answer(QueltRequest::misuse);
    EXPECT_EQ(misuse.status, 2);
    EXPECT_EQ(misuse.out, "");
    EXPECT_EQ(misuse.err, "usage: prog\n");
}

TEST(QueltVersion, IsTheBuildsDottedRelease) {
    const std::string version(queltVersion());
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
}

}  // namespace
