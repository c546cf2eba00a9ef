#pragma once
// What a command line asks of a program before the program does its own work: the common
// handles --help and --version, and a wrong command line answered in one line that names the
// mistake, in the GNU form ("quelt-widgets: unknown option '--bogus' (see --help)", status 2).

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class QueltRequest { run, help, version, misuse };

// A request and, for misuse, the mistake it names ("unknown option '--bogus'"). Compares equal to
// its request, so a caller may treat it as one.
struct QueltChoice {
    QueltRequest request = QueltRequest::misuse;
    std::size_t subcommand = 0;  // a run of a program of subcommands: the index of its name
    std::string mistake = {};

    friend bool operator==(const QueltChoice& choice, QueltRequest asked) { return choice.request == asked; }
};

// The arguments after the program's name.
[[nodiscard]] std::vector<std::string_view> programArguments(int argc, char** argv);

// A program that takes no arguments of its own (earwatch, soundtap): nothing is a run, a lone
// "--help" or "-h" is help, a lone "--version" is the version, anything else is misuse.
[[nodiscard]] QueltChoice bareProgramRequest(std::span<const std::string_view> arguments);

// A program of subcommands (quelt-widgets). `subcommand` indexes `names` when the request is a run;
// the subcommand's own arguments follow it and are its to judge, "--help" among them. No arguments
// at all is misuse, as is an unknown name or option.
[[nodiscard]] QueltChoice subcommandRequest(std::span<const std::string_view> arguments,
                                            std::span<const std::string_view> names);

// Answers everything but a run: help is `usage` on standard output (status 0), the version is
// "<program> <version>" on standard output (status 0), misuse is one line on standard error
// (status 2). Returns the exit status.
[[nodiscard]] int answerCommandLine(const QueltChoice& choice, std::string_view program, std::string_view usage);

// Writes "<command>: <mistake> (see --help)" on standard error and returns the status of a wrong
// command line. A subcommand's line points to its own help ("(see quelt-widgets serve --help)").
int reportMisuse(std::string_view command, std::string_view mistake);

// One option of a command: "--name", with a value ("--name VALUE" or "--name=VALUE") or not.
struct QueltOption {
    std::string_view name;
    bool takesValue = false;
    bool required = false;
};

// A command's line: the name its messages start with ("quelt-widgets serve"), its help text and
// its options. "--help" and "-h" are everyone's.
struct QueltCommand {
    std::string_view name;
    std::string_view help;
    std::span<const QueltOption> options;
};

struct QueltGivenOption {
    std::string_view name;
    std::string_view value;  // empty for an option without a value
};

struct QueltOptions {
    std::vector<QueltGivenOption> given;  // in command-line order; each option at most once

    [[nodiscard]] bool has(std::string_view name) const;
    [[nodiscard]] std::optional<std::string_view> value(std::string_view name) const;
};

// Reads `arguments` against `options`: the options given, help (when "--help" or "-h" stands where
// an option may), or the mistake: an unknown option, an option given twice, a missing value, a
// value given to an option that takes none, a required option left out, an argument that is no
// option.
struct QueltParsedLine {
    QueltRequest request = QueltRequest::run;  // run, help or misuse
    QueltOptions options;
    std::string mistake;
};
[[nodiscard]] QueltParsedLine parseOptions(std::span<const std::string_view> arguments,
                                           std::span<const QueltOption> options);

// For a command's own work: its options, or the exit status once help or a mistake is answered.
[[nodiscard]] std::expected<QueltOptions, int> readCommandLine(std::span<const std::string_view> arguments,
                                                               const QueltCommand& command);

// The release of these programs, as the build names it.
[[nodiscard]] std::string_view queltVersion();
