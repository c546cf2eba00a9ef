#pragma once
// The quelt-widgets subcommands of the widget's data: each prints entry JSON on standard output.
// Every command takes the arguments after its name and returns the process's exit status
// (0 done, 1 output failed, 2 wrong arguments).

#include <span>
#include <string_view>

[[nodiscard]] int placeholderCommand(std::span<const std::string_view> arguments);
// snapshot [--preview]
[[nodiscard]] int snapshotCommand(std::span<const std::string_view> arguments);
// timeline: {"entries":[entry],"reloadAfter":<time number>}
[[nodiscard]] int timelineCommand(std::span<const std::string_view> arguments);

// Writes `text` and a line feed to standard output; false when that fails.
[[nodiscard]] bool printLine(std::string_view text);
