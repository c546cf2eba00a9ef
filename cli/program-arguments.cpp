#include "cli/program-arguments.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "common/exit-codes.h"

namespace {

[[nodiscard]] bool asksHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// Lone answers that every program gives: help or version, else nothing.
[[nodiscard]] std::optional<QueltRequest> commonRequest(std::span<const std::string_view> arguments) {
    if (arguments.size() != 1) return std::nullopt;
    if (asksHelp(arguments[0])) return QueltRequest::help;
    if (arguments[0] == "--version") return QueltRequest::version;
    return std::nullopt;
}

bool write(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

std::vector<std::string_view> programArguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

QueltRequest bareProgramRequest(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return QueltRequest::run;
    return commonRequest(arguments).value_or(QueltRequest::misuse);
}

QueltSubcommandChoice subcommandRequest(std::span<const std::string_view> arguments,
                                        std::span<const std::string_view> names) {
    if (arguments.empty()) return {};
    if (auto common = commonRequest(arguments)) return {*common};
    const auto found = std::ranges::find(names, arguments[0]);
    if (found == names.end()) return {};
    if (arguments.size() > 1 && asksHelp(arguments[1])) return {QueltRequest::help};
    return {QueltRequest::run, std::size_t(found - names.begin())};
}

int answerCommandLine(QueltRequest request, std::string_view program, std::string_view usage) {
    switch (request) {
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
    write(stderr, usage);
    return exitUsage;
}

std::string_view queltVersion() { return QUELT_VERSION; }
