// quelt-widgets: the widget extension and its host. Each subcommand lives with its subsystem;
// this file only picks one by name.
#include <malloc.h>

#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "widget/actions/complete-command.h"
#include "widget/data/data-commands.h"
#include "widget/host/serve-command.h"
#include "widget/presentation/render-command.h"

namespace {

struct Subcommand {
    std::string_view name;
    int (*run)(std::span<const std::string_view> arguments);
};

constexpr Subcommand subcommands[] = {
    {"placeholder", placeholderCommand},
    {"snapshot", snapshotCommand},
    {"timeline", timelineCommand},
    {"render", renderCommand},
    {"complete", completeCommand},
    {"serve", serveCommand},
};

int usage() {
    std::fputs("usage: quelt-widgets <subcommand> [options]\nsubcommands:", stderr);
    for (const auto& subcommand : subcommands) std::fprintf(stderr, " %.*s", int(subcommand.name.size()), subcommand.name.data());
    std::fputc('\n', stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // A widget process stays small: one heap for all its threads, not one per thread.
    mallopt(M_ARENA_MAX, 1);
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.empty()) return usage();
    for (const auto& subcommand : subcommands)
        if (subcommand.name == arguments.front()) return subcommand.run(std::span{arguments}.subspan(1));
    return usage();
}
