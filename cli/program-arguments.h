#pragma once
// What a command line asks of a program before the program does its own work: the common
// handles --help and --version, and telling a wrong command line apart from a run.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

enum class QueltRequest { run, help, version, misuse };

// The arguments after the program's name.
[[nodiscard]] std::vector<std::string_view> programArguments(int argc, char** argv);

// A program that takes no arguments of its own (earwatch, soundtap): nothing is a run, a lone
// "--help" or "-h" is help, a lone "--version" is the version, anything else is misuse.
[[nodiscard]] QueltRequest bareProgramRequest(std::span<const std::string_view> arguments);

// A program of subcommands (quelt-widgets). `subcommand` indexes `names` when the request is a run;
// the subcommand's own arguments follow it and are its to judge, except that "--help" or "-h" right
// after its name asks for help. No arguments at all is misuse, as is an unknown name or option.
struct QueltSubcommandChoice {
    QueltRequest request = QueltRequest::misuse;
    std::size_t subcommand = 0;
};
[[nodiscard]] QueltSubcommandChoice subcommandRequest(std::span<const std::string_view> arguments,
                                                      std::span<const std::string_view> names);

// Answers everything but a run: help is `usage` on standard output (status 0), the version is
// "<program> <version>" on standard output (status 0), misuse is `usage` on standard error
// (status 2). Returns the exit status.
[[nodiscard]] int answerCommandLine(QueltRequest request, std::string_view program, std::string_view usage);

// The release of these programs, as the build names it.
[[nodiscard]] std::string_view queltVersion();
