// quelt-widgets: the widget extension and its host. Each subcommand lives with its subsystem;
// this file only picks one by name.
#include <malloc.h>

#include <array>
#include <span>
#include <string_view>

#include "cli/program-arguments.h"
#include "widget/actions/complete-command.h"
#include "widget/refresh/data-commands.h"
#include "widget/host/serve-command.h"
#include "widget/presentation/render-command.h"

namespace {

// A name as typed on the command line and the function that runs it; the function's result becomes
// the exit status of the process.
struct Subcommand {
    std::string_view name;
    int (*run)(std::span<const std::string_view> arguments);
};

// The position in this table is what choice.subcommand refers to. The usage text below is written
// by hand, so a new row needs its lines there too.
constexpr Subcommand subcommands[] = {
    {"placeholder", placeholderCommand}, {"snapshot", snapshotCommand}, {"timeline", timelineCommand},
    {"render", renderCommand},           {"complete", completeCommand}, {"serve", serveCommand},
};

// Built from the table at compile time, so both have the same length and order, and an index found
// in names fits subcommands.
constexpr auto names = [] {
    std::array<std::string_view, std::size(subcommands)> result;
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = subcommands[i].name;
    return result;
}();

constexpr std::string_view usage =
    "usage: quelt-widgets <subcommand> [options]\n"
    "       quelt-widgets --help | --version\n"
    "\n"
    "The \"Мои задачи\" widget and its host. Reads the app's session from the shared container\n"
    "under $XDG_DATA_HOME (else ~/.local/share); time zone and locale from TZ and LANG/LC_ALL.\n"
    "\n"
    "subcommands:\n"
    "  placeholder                          the placeholder entry as JSON\n"
    "  snapshot [--preview]                 a snapshot entry\n"
    "  timeline                             {\"entries\":[entry],\"reloadAfter\":...}\n"
    "  render --family small|medium|large|extraLarge [--entry FILE] [--format tree|html]\n"
    "                                       draws an entry as an element tree or a page\n"
    "  complete --task ID --column ID       marks a task done (exit 3 signed out, 4 unavailable)\n"
    "  serve [--port N]                     the widget host on 127.0.0.1; prints its URL first\n"
    "\n"
    "quelt-widgets <subcommand> --help describes a subcommand. Exit status: 0 done, 1 failed,\n"
    "2 a wrong command line; complete also 3 signed out, 4 the backend unavailable.\n";

}  // namespace

int main(int argc, char** argv) {
    // A widget process stays small: one heap for all its threads, not one per thread.
    mallopt(M_ARENA_MAX, 1);
    // Stays a named local because the span handed to the subcommand points into it until that
    // subcommand returns.
    const auto arguments = programArguments(argc, argv);
    const auto choice = subcommandRequest(arguments, names);
    // Requests other than run, such as help or a wrong command line, end here, before the table is
    // indexed.
    if (choice.request != QueltRequest::run) return answerCommandLine(choice, "quelt-widgets", usage);
    // Drops the subcommand's own name: for "serve --port 8080" the index is 5 and serveCommand
    // receives "--port" and "8080".
    return subcommands[choice.subcommand].run(std::span{arguments}.subspan(1));
}
