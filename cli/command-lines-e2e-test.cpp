// Every program we build, run as a process: its help, its version, each quelt-widgets
// subcommand's help, and a wrong command line answered in one line that names the mistake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/program-arguments.h"
#include "testing/child-process.h"

namespace {

using ::testing::StartsWith;

// The name serves twice: pathOf finds a program by it, and the tests expect it word for word at
// the start of the usage text and of the version line.
struct Program {
    std::string name;
    std::string path;
};

// The paths are macros that the build has to define. A program added here is covered by the help
// and version test at once, while its wrong command lines need rows of their own further down.
const Program programs[] = {
    {"quelt-widgets", QUELT_WIDGETS_PATH},
    {"earwatch", EARWATCH_PATH},
    {"soundtap", SOUNDTAP_PATH},
    {"quelt-demo-backend", QUELT_DEMO_BACKEND_PATH},
};

std::string pathOf(const std::string& name) {
    for (const auto& program : programs)
        if (program.name == name) return program.path;
    // ADD_FAILURE marks the test as failed but lets it go on; the ASSERT macros cannot be used
    // here, because they return nothing and this function must return a string.
    ADD_FAILURE() << "no program " << name;
    return name;
}

// Takes the arguments by value because the program's path goes in front of them: run("soundtap",
// {"-x"}) starts SOUNDTAP_PATH with the single argument -x.
ChildResult run(const std::string& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), pathOf(program));
    // No audio server and no session: nothing here may get as far as needing one.
    return runChild(
        {.argv = arguments, .environment = {{"PULSE_SERVER", "unix:/nonexistent"}, {"XDG_DATA_HOME", "/nonexistent"}}},
        std::chrono::seconds(30));
}

// The brackets keep the bounds of each argument visible in a failure message: {"serve", "--port",
// "1"} reads "quelt-widgets [serve] [--port] [1]", and an empty argument still shows as [].
std::string shown(const std::string& program, const std::vector<std::string>& arguments) {
    std::string text = program;
    for (const auto& argument : arguments) text += " [" + argument + "]";
    return text;
}

TEST(CommandLines, HelpAndVersionOfEveryProgram) {
    for (const auto& program : programs) {
        for (std::string help : {"--help", "-h"}) {
            auto answer = run(program.name, {help});
            EXPECT_EQ(answer.exitStatus, 0) << program.name << " " << help;
            // Only the start of the usage text is compared, so the help below it can be reworded
            // without touching this test.
            EXPECT_THAT(answer.output, StartsWith("usage: " + program.name)) << program.name << " " << help;
            EXPECT_EQ(answer.errorOutput, "") << program.name << " " << help;
        }
        auto version = run(program.name, {"--version"});
        EXPECT_EQ(version.exitStatus, 0) << program.name;
        // The expected version comes from the queltVersion() linked into this test, so a program
        // built with a different version fails here.
        EXPECT_EQ(version.output, program.name + " " + std::string(queltVersion()) + "\n");
        EXPECT_EQ(version.errorOutput, "") << program.name;
    }
}

TEST(CommandLines, EachSubcommandHasItsOwnHelp) {
    // Help has to win wherever it stands among the options, even when the line is otherwise
    // incomplete: "render --help" lacks the --family that render demands, yet it must give the
    // help and status 0.
    const std::vector<std::string> cases[] = {
        {"placeholder", "--help"},
        {"snapshot", "--help"},
        {"snapshot", "--preview", "-h"},
        {"timeline", "--help"},
        {"render", "--help"},
        {"render", "--family", "small", "--help"},
        {"complete", "--help"},
        {"complete", "--task", "a", "--help"},
        {"serve", "--help"},
        {"serve", "--port", "1", "--help"},
    };
    for (const auto& arguments : cases) {
        auto answer = run("quelt-widgets", arguments);
        EXPECT_EQ(answer.exitStatus, 0) << shown("quelt-widgets", arguments);
        // The subcommand's name is read from the first argument, so no row may be empty or begin
        // with an option.
        EXPECT_THAT(answer.output, StartsWith("usage: quelt-widgets " + arguments.front()))
            << shown("quelt-widgets", arguments);
        EXPECT_EQ(answer.errorOutput, "") << shown("quelt-widgets", arguments);
    }
}

struct WrongLine {
    // A name from the programs table, not a path; pathOf turns it into one.
    std::string program;
    std::vector<std::string> arguments;
    std::string message;  // the one line on standard error, without its line feed
};

TEST(CommandLines, AWrongLineIsNamedInOneLineWithStatusTwo) {
    // Before a subcommand is chosen, the message starts with the program's name alone and points
    // to "--help". Once one is chosen, both the start and the hint carry it, as in "quelt-widgets
    // serve: ... (see quelt-widgets serve --help)". The port row uses 65536 because it is the
    // first number past the allowed range.
    const WrongLine cases[] = {
        {"quelt-widgets", {}, "quelt-widgets: missing subcommand (see --help)"},
        {"quelt-widgets", {"--bogus"}, "quelt-widgets: unknown option '--bogus' (see --help)"},
        {"quelt-widgets", {"frobnicate"}, "quelt-widgets: unknown subcommand 'frobnicate' (see --help)"},
        {"quelt-widgets", {"--help", "serve"}, "quelt-widgets: unexpected argument 'serve' (see --help)"},
        {"quelt-widgets",
         {"serve", "--prot", "1"},
         "quelt-widgets serve: unknown option '--prot' (see quelt-widgets serve --help)"},
        {"quelt-widgets",
         {"serve", "--port"},
         "quelt-widgets serve: option '--port' requires a value (see quelt-widgets serve --help)"},
        {"quelt-widgets",
         {"serve", "--port", "65536"},
         "quelt-widgets serve: invalid port '65536': expected 0 to 65535 (see quelt-widgets serve --help)"},
        {"quelt-widgets",
         {"placeholder", "x"},
         "quelt-widgets placeholder: unexpected argument 'x' (see quelt-widgets placeholder --help)"},
        {"quelt-widgets",
         {"snapshot", "--previewx"},
         "quelt-widgets snapshot: unknown option '--previewx' (see quelt-widgets snapshot --help)"},
        {"quelt-widgets",
         {"snapshot", "--preview=1"},
         "quelt-widgets snapshot: option '--preview' takes no value (see quelt-widgets snapshot --help)"},
        {"quelt-widgets",
         {"timeline", "--preview"},
         "quelt-widgets timeline: unknown option '--preview' (see quelt-widgets timeline --help)"},
        {"quelt-widgets",
         {"render", "--entry", "-"},
         "quelt-widgets render: missing option '--family' (see quelt-widgets render --help)"},
        {"quelt-widgets",
         {"render", "--family", "huge"},
         "quelt-widgets render: invalid family 'huge': expected small, medium, large or extraLarge "
         "(see quelt-widgets render --help)"},
        {"quelt-widgets",
         {"complete", "--task", "a", "--task", "b", "--column", "c"},
         "quelt-widgets complete: option '--task' given twice (see quelt-widgets complete --help)"},
        {"earwatch", {"--verbose"}, "earwatch: unknown option '--verbose' (see --help)"},
        {"earwatch", {"now"}, "earwatch: unexpected argument 'now' (see --help)"},
        {"soundtap", {"-x"}, "soundtap: unknown option '-x' (see --help)"},
        {"soundtap", {"--version", "2"}, "soundtap: unexpected argument '2' (see --help)"},
        {"quelt-demo-backend", {"--bogus"}, "quelt-demo-backend: unknown option '--bogus' (see --help)"},
        {"quelt-demo-backend", {"--port"}, "quelt-demo-backend: option '--port' requires a value (see --help)"},
    };
    for (const auto& c : cases) {
        auto answer = run(c.program, c.arguments);
        EXPECT_EQ(answer.exitStatus, 2) << shown(c.program, c.arguments);
        EXPECT_EQ(answer.output, "") << shown(c.program, c.arguments);
        // The whole of standard error is compared, so a second line, a usage text printed after
        // the message or a missing line feed would fail.
        EXPECT_EQ(answer.errorOutput, c.message + "\n") << shown(c.program, c.arguments);
    }
}

}  // namespace
