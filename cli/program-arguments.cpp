/*
 * Turns a command line into a request and answers the requests that need no work from the program.
 * The arguments go to bareProgramRequest or subcommandRequest, and answerCommandLine prints the
 * answer to a choice that is not a run. A command's own options go through readCommandLine, which
 * has them parsed and then answers help or a mistake itself. Parsing prints nothing: a mistake
 * travels as text until reportMisuse writes it. Option names and values are views into the
 * arguments, so the argument strings must outlive them.
 */
#include "cli/program-arguments.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/exit-codes.h"

namespace {

[[nodiscard]] bool asksHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// A lone "-" is too short to be an option and is reported as an unexpected argument.
[[nodiscard]] bool looksLikeOption(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

[[nodiscard]] std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

[[nodiscard]] QueltChoice misuse(std::string mistake) { return {QueltRequest::misuse, 0, std::move(mistake)}; }

// The mistake of an argument that no program of subcommands or bare program takes.
[[nodiscard]] std::string unwanted(std::string_view argument) {
    return (looksLikeOption(argument) ? "unknown option " : "unexpected argument ") + quoted(argument);
}

// A lone "--help", "-h" or "--version", which every program answers; with more after it, the
// first of those is the mistake.
[[nodiscard]] std::optional<QueltChoice> commonRequest(std::span<const std::string_view> arguments) {
    // No arguments mean a run to a bare program and misuse to one of subcommands, so the caller
    // decides.
    if (arguments.empty()) return std::nullopt;
    QueltRequest request;
    if (asksHelp(arguments[0])) {
        request = QueltRequest::help;
    } else if (arguments[0] == "--version") {
        request = QueltRequest::version;
    } else {
        return std::nullopt;
    }
    if (arguments.size() > 1) return misuse("unexpected argument " + quoted(arguments[1]));
    return QueltChoice{request, 0, {}};
}

bool write(std::FILE* stream, std::string_view text) {
    // The flush belongs to the test: the stream may hold the bytes back, and a full disk would
    // then show only after fwrite had reported success.
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

[[nodiscard]] const QueltOption* findOption(std::span<const QueltOption> options, std::string_view name) {
    auto found = std::ranges::find(options, name, &QueltOption::name);
    return found == options.end() ? nullptr : &*found;
}

[[nodiscard]] QueltParsedLine wrongLine(std::string mistake) { return {QueltRequest::misuse, {}, std::move(mistake)}; }

}  // namespace

std::vector<std::string_view> programArguments(int argc, char** argv) {
    // With argc 0 there is no program name to skip, and both ends are argv, which gives an empty
    // list. The views point at the strings of argv.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

QueltChoice bareProgramRequest(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {QueltRequest::run, 0, {}};
    if (auto common = commonRequest(arguments)) return *common;
    return misuse(unwanted(arguments[0]));
}

QueltChoice subcommandRequest(std::span<const std::string_view> arguments, std::span<const std::string_view> names) {
    if (arguments.empty()) return misuse("missing subcommand");
    // Only the first argument is tried, so "serve --help" is no common request: it becomes a run
    // of "serve", if that is among the names.
    if (auto common = commonRequest(arguments)) return *common;
    const auto found = std::ranges::find(names, arguments[0]);
    if (found != names.end()) return {QueltRequest::run, std::size_t(found - names.begin()), {}};
    if (looksLikeOption(arguments[0])) return misuse(unwanted(arguments[0]));
    return misuse("unknown subcommand " + quoted(arguments[0]));
}

int answerCommandLine(const QueltChoice& choice, std::string_view program, std::string_view usage) {
    switch (choice.request) {
    case QueltRequest::help:
        return write(stdout, usage) ? exitOk : exitFailed;
    case QueltRequest::version: {
        const std::string line = std::string(program) + " " + std::string(queltVersion()) + "\n";
        return write(stdout, line) ? exitOk : exitFailed;
    }
    case QueltRequest::run:
    case QueltRequest::misuse:
        break;
    }
    // A run must be taken out before this call: it has no mistake text, so here it would be
    // reported as "wrong command line" with status 2.
    return reportMisuse(program, choice.mistake.empty() ? "wrong command line" : choice.mistake);
}

int reportMisuse(std::string_view command, std::string_view mistake) {
    // The space is the sign of a subcommand, so a command name must hold one only between the
    // program and its subcommand.
    const bool subcommand = command.find(' ') != std::string_view::npos;
    const std::string line = std::string(command) + ": " + std::string(mistake) + " (see " +
                             (subcommand ? std::string(command) + " " : std::string()) + "--help)\n";
    write(stderr, line);
    return exitUsage;
}

bool QueltOptions::has(std::string_view name) const {
    return std::ranges::find(given, name, &QueltGivenOption::name) != given.end();
}

std::optional<std::string_view> QueltOptions::value(std::string_view name) const {
    auto found = std::ranges::find(given, name, &QueltGivenOption::name);
    // Absent means not given; an option given without a value, or as "--name=", yields an empty
    // view instead.
    if (found == given.end()) return std::nullopt;
    return found->value;
}

// Reads from left to right and stops at the first mistake or call for help: "--help --bogus" is
// help, while "--bogus --help" is misuse if "--bogus" is unknown.
QueltParsedLine parseOptions(std::span<const std::string_view> arguments, std::span<const QueltOption> options) {
    QueltParsedLine parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto argument = arguments[i];
        if (asksHelp(argument)) return {QueltRequest::help, {}, {}};
        if (argument == "--") {  // the end of the options; none of ours takes other arguments
            if (i + 1 < arguments.size()) return wrongLine("unexpected argument " + quoted(arguments[i + 1]));
            break;
        }
        if (!argument.starts_with("--")) return wrongLine(unwanted(argument));
        const auto equals = argument.find('=');
        // Without '=' the position is npos and substr keeps the whole argument. "--port=80" has it
        // at 6, which gives the name "--port"; names in the table carry their dashes too.
        const auto name = argument.substr(0, equals);
        const auto* option = findOption(options, name);
        if (!option) return wrongLine("unknown option " + quoted(name));
        if (parsed.options.has(name)) return wrongLine("option " + quoted(name) + " given twice");
        std::string_view value;
        if (!option->takesValue) {
            if (equals != std::string_view::npos) return wrongLine("option " + quoted(name) + " takes no value");
        } else if (equals != std::string_view::npos) {
            // Only the first '=' divides: "--a=b=c" has the value "b=c".
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like, even "--help". Moving `i` on
            // keeps the loop from reading it again as an option.
            value = arguments[++i];
        } else {
            return wrongLine("option " + quoted(name) + " requires a value");
        }
        parsed.options.given.push_back({name, value});
    }
    // Checked only after the whole line, as options come in any order. With several missing, the
    // first in the table's order is named.
    for (const auto& option : options) {
        if (option.required && !parsed.options.has(option.name))
            return wrongLine("missing option " + quoted(option.name));
    }
    return parsed;
}

std::expected<QueltOptions, int> readCommandLine(std::span<const std::string_view> arguments,
                                                 const QueltCommand& command) {
    auto parsed = parseOptions(arguments, command.options);
    switch (parsed.request) {
    case QueltRequest::run:
        return std::move(parsed.options);
    case QueltRequest::help:
        // The unexpected side is not always a failure: after help is written it holds exitOk.
        return std::unexpected(write(stdout, command.help) ? exitOk : exitFailed);
    // parseOptions does not ask for the version; "--version" is an unknown option to it unless the
    // command's table lists it.
    case QueltRequest::version:
    case QueltRequest::misuse:
        break;
    }
    return std::unexpected(reportMisuse(command.name, parsed.mistake));
}

std::string_view queltVersion() { return QUELT_VERSION; }
