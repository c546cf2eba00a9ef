/*
 * Checks how command lines are parsed and answered by calling the functions inside the test
 * process, without starting a program. The parsing tests run tables of argument lists, each with
 * the request and the mistake text it should produce: first for a program without subcommands,
 * then for the choice of a subcommand, then for the options that follow it. The later tests
 * capture the standard streams to check what gets printed and which status comes back. A mistake
 * is a bare phrase while parsing; the program's name and the help hint are added only when it is
 * answered.
 */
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
    // The view is copied into a std::string so that + can join it to the literals. An empty
    // argument shows as [], which tells {""} apart from an empty command line.
    for (auto argument : arguments) text += "[" + std::string(argument) + "]";
    return text;
}

struct BareCase {
    Arguments arguments;
    QueltRequest expected;
    // Rows that expect no mistake leave this empty, and it is compared all the same, so a
    // successful request must not carry a leftover text.
    std::string mistake = {};
};

// Help and version count only as the sole argument; with anything after them, the mistake names
// the second argument. A lone "-" and an empty string are plain arguments rather than options.
// Names must match exactly, so "--help=" is unknown and is quoted with its equals sign, unlike in
// parseOptions, which reports "--bogus=1" as '--bogus'.
TEST(BareProgramRequest, EachCommandLine) {
    const BareCase cases[] = {
        {{}, QueltRequest::run},
        {{"--help"}, QueltRequest::help},
        {{"-h"}, QueltRequest::help},
        {{"--version"}, QueltRequest::version},
        {{"--verbose"}, QueltRequest::misuse, "unknown option '--verbose'"},
        {{"-v"}, QueltRequest::misuse, "unknown option '-v'"},
        {{"-"}, QueltRequest::misuse, "unexpected argument '-'"},
        {{""}, QueltRequest::misuse, "unexpected argument ''"},
        {{"--help", "--version"}, QueltRequest::misuse, "unexpected argument '--version'"},
        {{"--version", "extra"}, QueltRequest::misuse, "unexpected argument 'extra'"},
        {{"--HELP"}, QueltRequest::misuse, "unknown option '--HELP'"},
        {{"--help="}, QueltRequest::misuse, "unknown option '--help='"},
        {{"help"}, QueltRequest::misuse, "unexpected argument 'help'"},
    };
    for (const auto& c : cases) {
        const auto choice = bareProgramRequest(c.arguments);
        EXPECT_EQ(choice.request, c.expected) << shown(c.arguments);
        EXPECT_EQ(choice.mistake, c.mistake) << shown(c.arguments);
    }
}

struct SubcommandCase {
    Arguments arguments;
    QueltRequest expected;
    // The expected index into the names given to subcommandRequest. It is compared only for run;
    // misuse rows write 0 just to reach the mistake field.
    std::size_t subcommand = 0;
    std::string mistake = {};
};

TEST(SubcommandRequest, EachCommandLine) {
    // The order matters, because the result is a position in this list: "render" must give 1 and
    // "serve" 2.
    const std::string_view names[] = {"placeholder", "render", "serve"};
    const SubcommandCase cases[] = {
        {{}, QueltRequest::misuse, 0, "missing subcommand"},
        {{"placeholder"}, QueltRequest::run, 0},
        {{"render", "--family", "small"}, QueltRequest::run, 1},
        {{"serve", "--port", "0"}, QueltRequest::run, 2},
        // The subcommand judges its own arguments, its help and wrong ones included.
        {{"placeholder", "--bogus"}, QueltRequest::run, 0},
        {{"render", "--family", "--help"}, QueltRequest::run, 1},
        {{"render", "--help"}, QueltRequest::run, 1},
        {{"serve", "-h"}, QueltRequest::run, 2},
        {{"--help"}, QueltRequest::help},
        {{"-h"}, QueltRequest::help},
        {{"--version"}, QueltRequest::version},
        {{"unknown"}, QueltRequest::misuse, 0, "unknown subcommand 'unknown'"},
        {{"--bogus"}, QueltRequest::misuse, 0, "unknown option '--bogus'"},
        {{"--port", "0"}, QueltRequest::misuse, 0, "unknown option '--port'"},
        {{"Placeholder"}, QueltRequest::misuse, 0, "unknown subcommand 'Placeholder'"},
        {{""}, QueltRequest::misuse, 0, "unknown subcommand ''"},
        {{"--help", "render"}, QueltRequest::misuse, 0, "unexpected argument 'render'"},
        {{"--version", "--help"}, QueltRequest::misuse, 0, "unexpected argument '--help'"},
    };
    for (const auto& c : cases) {
        const auto choice = subcommandRequest(c.arguments, names);
        EXPECT_EQ(choice.request, c.expected) << shown(c.arguments);
        EXPECT_EQ(choice.mistake, c.mistake) << shown(c.arguments);
        // An index means something only when a subcommand was chosen, so the other requests leave
        // it unchecked.
        if (c.expected == QueltRequest::run) {
            EXPECT_EQ(choice.subcommand, c.subcommand) << shown(c.arguments);
        }
    }
}

// After the name, the first flag says that the option takes a value and the second that it must be
// given. So --port takes a value but may be left out, --preview is a bare switch, and --family is
// required.
constexpr QueltOption serveLike[] = {{"--port", true}, {"--preview"}, {"--family", true, true}};

struct OptionsCase {
    Arguments arguments;
    QueltRequest expected;
    std::string mistake = {};
};

// Mistakes found while reading the arguments come before the check for required options:
// {"--prot", "1"} is reported as an unknown option although --family is missing too. Help also
// skips that check, as {"--port", "1", "-h"} shows. A "--" ends the options, but since no plain
// arguments are accepted, whatever follows it is a mistake.
TEST(ParseOptions, EachCommandLine) {
    const OptionsCase cases[] = {
        {{"--family", "small"}, QueltRequest::run},
        {{"--family=small", "--port", "8080", "--preview"}, QueltRequest::run},
        {{"--family", "-"}, QueltRequest::run},
        {{"--family", "--help"}, QueltRequest::run},  // a value, however it looks
        {{"--family", "small", "--"}, QueltRequest::run},
        {{"--help"}, QueltRequest::help},
        {{"--port", "1", "-h"}, QueltRequest::help},  // help wins wherever an option may stand
        {{"--prot", "1"}, QueltRequest::misuse, "unknown option '--prot'"},
        {{"--family", "small", "--bogus=1"}, QueltRequest::misuse, "unknown option '--bogus'"},
        {{"--family", "small", "-p"}, QueltRequest::misuse, "unknown option '-p'"},
        {{"--family", "small", "extra"}, QueltRequest::misuse, "unexpected argument 'extra'"},
        {{"--family", "small", "--", "x"}, QueltRequest::misuse, "unexpected argument 'x'"},
        {{"--family"}, QueltRequest::misuse, "option '--family' requires a value"},
        {{"--family", "a", "--family", "b"}, QueltRequest::misuse, "option '--family' given twice"},
        {{"--family", "a", "--preview=yes"}, QueltRequest::misuse, "option '--preview' takes no value"},
        {{}, QueltRequest::misuse, "missing option '--family'"},
        {{"--port", "1"}, QueltRequest::misuse, "missing option '--family'"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseOptions(c.arguments, serveLike);
        EXPECT_EQ(parsed.request, c.expected) << shown(c.arguments);
        EXPECT_EQ(parsed.mistake, c.mistake) << shown(c.arguments);
    }
}

TEST(ParseOptions, ValuesInEitherForm) {
    // Only the first equals sign separates name from value, so --family gets "extra=Large". The
    // empty string after --port is a value like any other, not a missing one.
    const Arguments arguments = {"--family=extra=Large", "--port", "", "--preview"};
    const auto parsed = parseOptions(arguments, serveLike);
    // Stops the test here on failure, since the options are worth reading only after a successful
    // parse.
    ASSERT_EQ(parsed.request, QueltRequest::run);
    EXPECT_EQ(parsed.options.value("--family"), "extra=Large");
    EXPECT_EQ(parsed.options.value("--port"), "");
    EXPECT_TRUE(parsed.options.has("--preview"));
    EXPECT_EQ(parsed.options.value("--preview"), "");
    // An option that was not given yields no value at all, which keeps it distinct from a switch
    // or an empty value, both of which yield "".
    EXPECT_FALSE(parsed.options.value("--entry"));
}

// What a call wrote on each stream, and its status.
struct Answer {
    // What the call returned, not the exit status of a process.
    int status;
    std::string out;
    std::string err;
};

template <typename Call>
Answer answer(Call call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The call runs while both streams are being captured; fetching the texts afterwards also ends
    // the capture, so both must be fetched before the next answer().
    Answer result{call(), "", ""};
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(AnswerRequest, HelpOnStandardOutputMisuseInOneLineOnStandardError) {
    auto answerTo = [](QueltChoice choice) {
        return answer([&] { return answerCommandLine(choice, "prog", "usage: prog\n"); });
    };
    auto help = answerTo({QueltRequest::help});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "usage: prog\n");
    EXPECT_EQ(help.err, "");

    auto version = answerTo({QueltRequest::version});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "prog " + std::string(queltVersion()) + "\n");
    EXPECT_EQ(version.err, "");

    // The 0 is the subcommand index, filled in only to reach the mistake text.
    auto misuse = answerTo({QueltRequest::misuse, 0, "unknown option '--bogus'"});
    EXPECT_EQ(misuse.status, 2);
    EXPECT_EQ(misuse.out, "");
    EXPECT_EQ(misuse.err, "prog: unknown option '--bogus' (see --help)\n");
}

TEST(ReadCommandLine, HelpOrOneLineForTheSubcommand) {
    const QueltCommand serve{"prog serve", "usage: prog serve [--port N]\n", serveLike};
    auto read = [&](Arguments arguments) {
        return answer([&] {
            auto options = readCommandLine(arguments, serve);
            // A failed read carries the status to exit with, and help counts as one too, with
            // status 0, because the caller has to stop there. Success is mapped to -1 so that it
            // cannot be confused with the 0 of help or the 2 of misuse.
            return options ? -1 : options.error();
        });
    };
    auto run = read({"--family", "small"});
    EXPECT_EQ(run.status, -1);
    // Joining both streams checks in one step that a good command line prints nothing on either.
    EXPECT_EQ(run.out + run.err, "");

    auto help = read({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "usage: prog serve [--port N]\n");
    EXPECT_EQ(help.err, "");

    auto wrong = read({"--prot", "1"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "prog serve: unknown option '--prot' (see prog serve --help)\n");
}

TEST(QueltVersion, IsTheBuildsDottedRelease) {
    const std::string version(queltVersion());
    // Needed first, because an empty string would pass the search for foreign characters below.
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
    // Two dots stand for three parts, as in "1.2.3".
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
}

}  // namespace
