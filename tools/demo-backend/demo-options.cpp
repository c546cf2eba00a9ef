/*
 * Turns the command line into DemoOptions in one pass from left to right, stopping at the first
 * mistake. Switches are handled in the loop of parseDemoOptions; an option with a value is first
 * recognised by takesValue, then given its value from the same or the next argument, and stored by
 * applyValueOption. Repeating an option overwrites the earlier value, except that fault settings
 * add up in one table. On an error the caller gets only the text, so half-filled options are never
 * seen.
 */
#include "tools/demo-backend/demo-options.h"

#include <charconv>

#include "tools/demo-backend/demo-secret.h"

namespace {

using ParseStep = std::expected<void, std::string>;

// Both limits are inclusive. The whole text must be the number: "80x" stops at "x" and is refused,
// and a value too large for an int fails through `error` before the limits matter. The message
// gives the limits but not the text.
[[nodiscard]] std::expected<int, std::string> parseNumber(std::string_view option, std::string_view text, int low,
                                                          int high) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        return std::unexpected(std::string(option) + ": expected a number from " + std::to_string(low) + " to " +
                               std::to_string(high));
    }
    return value;
}

[[nodiscard]] std::expected<std::string, std::string> parseSecret(std::string_view option, std::string_view text) {
    if (!isHeaderSafe(text)) {
        // The message leaves the value out, because it may be a session cookie or control token
        // that would end up in a terminal or log.
        return std::unexpected(std::string(option) + ": must be non-empty, without control characters");
    }
    return std::string(text);
}

// The first size option creates the pair with its defaults and the second one changes the same
// pair, so "--workspaces 7" alone keeps the default number of tasks. An engaged `generated` also
// marks that a size was asked for at all, so call this only for a size option.
GeneratedSize& generatedSize(DemoOptions& options) {
    if (!options.generated) options.generated = GeneratedSize{};
    return *options.generated;
}

// Expects a name that takesValue has accepted. The lambdas share the name and value, so every
// branch reports errors under the option that was typed.
ParseStep applyValueOption(DemoOptions& options, std::string_view name, std::string_view value) {
    auto assignNumber = [&](int& into, int low, int high) -> ParseStep {
        auto number = parseNumber(name, value, low, high);
        if (!number) return std::unexpected(number.error());
        into = *number;
        return {};
    };
    auto assignSecret = [&](std::optional<std::string>& into) -> ParseStep {
        auto secret = parseSecret(name, value);
        if (!secret) return std::unexpected(secret.error());
        into = std::move(*secret);
        return {};
    };
    auto addFault = [&](FaultKind kind) -> ParseStep {
        auto added = addFaultSetting(options.faults, kind, value);
        // Puts the option in front of the route: "--fail timer=99" becomes "--fail: timer: status
        // must be 200 ... 599".
        if (!added) return std::unexpected(std::string(name) + ": " + added.error());
        return {};
    };
    if (name == "--port") return assignNumber(options.port, 0, 65535);
    if (name == "--cookie") return assignSecret(options.cookie);
    if (name == "--control-token") return assignSecret(options.controlToken);
    if (name == "--session-file") {
        if (value.empty()) return std::unexpected("--session-file: empty path");
        options.sessionFile = std::string(value);
        return {};
    }
    // The pair is created before the number is checked. That does no harm, as a bad number makes
    // parseDemoOptions return an error in place of the options.
    if (name == "--workspaces") return assignNumber(generatedSize(options).workspaces, 0, 10'000);
    if (name == "--tasks-per-workspace") return assignNumber(generatedSize(options).tasksPerWorkspace, 0, 100'000);
    if (name == "--latency") return addFault(FaultKind::latency);
    if (name == "--fail") return addFault(FaultKind::fail);
    if (name == "--threads") return assignNumber(options.threads, 1, 4096);
    // Reached only if takesValue lists a name that has no branch above.
    return std::unexpected("unknown option " + std::string(name));
}

// Asked before a value is fetched, so an unknown option is reported as such and not as one that
// lacks a value. A new option with a value needs an entry here and a branch in applyValueOption.
[[nodiscard]] bool takesValue(std::string_view name) {
    for (std::string_view known : {"--port", "--cookie", "--control-token", "--session-file", "--workspaces",
                                   "--tasks-per-workspace", "--latency", "--fail", "--threads"}) {
        if (name == known) return true;
    }
    return false;
}

}  // namespace

std::expected<DemoOptions, std::string> parseDemoOptions(std::span<const std::string_view> arguments) {
    DemoOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // Parsing goes on after help, so a mistake later in the line is still an error.
        if (argument == "--help" || argument == "-h") {
            options.action = DemoAction::showHelp;
            continue;
        }
        if (argument == "--version") {
            // Help wins over version in either order: a later "--help" overwrites the action, and
            // a later "--version" leaves it alone.
            if (options.action != DemoAction::showHelp) options.action = DemoAction::showVersion;
            continue;
        }
        if (argument == "--no-timer") {
            options.timerMode = TimerMode::none;
            continue;
        }
        if (argument == "--no-away") {
            // "--no-timer" wins in either order, since without a timer there is no pause to leave
            // out.
            if (options.timerMode != TimerMode::none) options.timerMode = TimerMode::running;
            continue;
        }
        // "--name value" and "--name=value" alike.
        std::string_view name = argument.substr(0, argument.find('='));
        // Only the name is shown: what follows "=" may be a secret.
        if (!argument.starts_with("-")) return std::unexpected("unexpected argument '" + std::string(argument) + "'");
        // A switch written with a value, such as "--no-timer=1", matches none of the comparisons
        // above and ends here as unknown.
        if (!takesValue(name)) return std::unexpected("unknown option '" + std::string(name) + "'");
        std::string_view value;
        // A name shorter than the argument means there was an "=". For "--cookie=sid=a" the name
        // has 8 characters and the value starts at index 9, giving "sid=a". "--session-file="
        // gives an empty value, which is not the same as a missing one.
        if (name.size() < argument.size()) {
            value = argument.substr(name.size() + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is used whatever it looks like, so "--port --help" fails as a bad
            // port number. Moving `i` keeps the loop from reading the value again as an option.
            value = arguments[++i];
        } else {
            return std::unexpected("option '" + std::string(name) + "' requires a value");
        }
        if (auto applied = applyValueOption(options, name, value); !applied) return std::unexpected(applied.error());
    }
    return options;
}

std::string demoHelpText() {
    return R"(usage: quelt-demo-backend [options]

A stand-in for the Quelt backend on 127.0.0.1, for the demo, tests and benchmarks. It serves
  GET   /api/workspaces
  GET   /api/cards/my?workspaceId=ID&limit=N     (open cards of one workspace, at most N, default 50)
  GET   /api/users/me/timer
  PATCH /api/cards/<percent-encoded id>  {"columnId":"<the board's done column>"}
from in-memory sample data in Russian, with due dates placed around the moment it starts. Every
request must carry exactly one "Cookie" header equal to the session cookie, else 401. The first line
on standard output is the origin, "http://127.0.0.1:PORT". The cookie is never printed.

Options:
  --port N                  listen on port N (default 0: any free port)
  --cookie TEXT             the whole Cookie header value to accept (default: a random
                            "quelt_session=..." made at start; get it through --session-file)
  --session-file PATH       write {"origin":...,"cookie":...} to PATH (mode 0600, replaced
                            atomically; missing folders are made with mode 0700)
  --workspaces N            serve generated data instead of the sample: N workspaces "w1"...
  --tasks-per-workspace M   with M cards each ("w1-t1"...), the same on every run (default 3 x 10
                            when only one of the two is given)
  --no-timer                no running timer
  --no-away                 the running timer has no open automatic pause
  --latency ROUTE=MS        wait MS milliseconds before answering ROUTE (repeatable)
  --fail ROUTE=STATUS       answer ROUTE with STATUS (200-599) and {"error":...} (repeatable)
                            ROUTE: workspaces, tasks, timer, complete, or tasks:WORKSPACE_ID for
                            one workspace's task list (wins over tasks)
  --control-token TEXT      turn on run-time control, for requests with the header
                            "x-control-token: TEXT" (off without this option):
                              GET  /_control/faults   the latency and failure table
                              PUT  /_control/faults   replace it: {"latency":{ROUTE:MS},"fail":{ROUTE:STATUS}}
                              GET  /_control/stats    requests in flight now, and the most at once
                              POST /_control/reset    put all cards back where they were at start
  --threads N               worker threads, one per open connection (default 256)
  --help                    this text
  --version                 the version

Stops cleanly on SIGINT or SIGTERM. Exit status: 0 after a stop, 1 when it cannot start, 2 for a
bad command line.
)";
}
