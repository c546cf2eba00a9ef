/*
 * Turns a command line into a widget drawing on standard output. The command and the testable
 * parser check options against the same table, then share one function that validates the values.
 * The entry comes from a file, from standard input or from a fresh timeline, and goes through the
 * same renderer in each case. Failures to read, decode or write end with the failed exit status,
 * while wrong arguments are reported as misuse.
 */
#include "widget/presentation/render-command.h"

#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "cli/program-arguments.h"
#include "common/exit-codes.h"
#include "widget/records/entry-json.h"
#include "widget/refresh/tasks-provider.h"
#include "widget/presentation/entry-html.h"
#include "widget/presentation/tasks-widget-view.h"
#include "widget/presentation/toolkit/tree-json.h"

namespace {

// --family alone carries the second flag. The value conversion dereferences it unchecked and so
// relies on the parser to refuse a line without it.
constexpr QueltOption renderOptions[] = {{"--family", true, true}, {"--entry", true}, {"--format", true}};
constexpr QueltCommand renderLine{
    "quelt-widgets render",
    "usage: quelt-widgets render --family small|medium|large|extraLarge [--entry FILE] [--format tree|html]\n"
    "\n"
    "Draws an entry in one widget family.\n"
    "\n"
    "options:\n"
    "  --family NAME   small, medium, large or extraLarge\n"
    "  --entry FILE    the entry as entry JSON; - for standard input (default: a fresh timeline entry)\n"
    "  --format NAME   tree: the element tree as JSON (the default); html: the self-contained page\n",
    renderOptions};

// Expects options that have passed the parser: --family is present, and only the spelling of the
// values is still to be judged.
std::expected<RenderArguments, std::string> renderArguments(const QueltOptions& options) {
    RenderArguments parsed;
    const auto familyName = *options.value("--family");
    const auto family = familyFromName(familyName);
    if (!family) {
        return std::unexpected("invalid family '" + std::string(familyName) +
                               "': expected small, medium, large or extraLarge");
    }
    parsed.family = *family;
    if (auto path = options.value("--entry")) parsed.entryPath = std::string(*path);
    if (auto format = options.value("--format")) {
        // This check has to come before the choice below, which takes anything other than "tree"
        // to be html.
        if (*format != "tree" && *format != "html")
            return std::unexpected("invalid format '" + std::string(*format) + "': expected tree or html");
        parsed.format = *format == "tree" ? RenderFormat::tree : RenderFormat::html;
    }
    return parsed;
}

// Returns nothing when the source cannot be opened or breaks while being read. Empty input is not
// a failure here: inserting no characters marks `text` as failed, not the source as bad, so an
// empty string goes on to the decoder.
[[nodiscard]] std::optional<std::string> readAll(const std::string& path) {
    std::ostringstream text;
    if (path == "-") {
        text << std::cin.rdbuf();
        if (std::cin.bad()) return std::nullopt;
        return text.str();
    }
    std::ifstream file{path, std::ios::binary};
    if (!file) return std::nullopt;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
}

// The program's edge for a render without an entry: the engine (joined when it goes) and the
// container folder are made here and handed down.
TasksEntry freshEntry() {
    HttpEngine engine;
    BackgroundTasks tasks;
    TasksProvider provider{engine, containerFolderFrom(processPathEnvironment())};
    // A promise cannot be copied, so the callback shares ownership of it. The promise then lives
    // as long as the callback, whichever thread runs it.
    auto done = std::make_shared<std::promise<Timeline>>();
    auto timeline = done->get_future();
    provider.getTimeline(HostContext{}, tasks, [done](Timeline result) { done->set_value(std::move(result)); });
    // Blocks until the callback delivers, which keeps the engine, the tasks and the provider in
    // scope while the timeline is made.
    auto result = timeline.get();
    // An empty timeline becomes an unavailable entry, so the caller has something to draw either
    // way.
    if (result.entries.empty()) return TasksEntry{instantNow(), UnavailableContent{}, std::nullopt};
    return result.entries.front();
}

}  // namespace

std::expected<RenderArguments, std::string> parseRenderArguments(std::span<const std::string_view> arguments) {
    auto parsed = parseOptions(arguments, renderOptions);
    // The result type has no place for a help request, so it comes back as an error text.
    if (parsed.request == QueltRequest::help) return std::unexpected(std::string("help asked"));
    if (parsed.request != QueltRequest::run) return std::unexpected(std::move(parsed.mistake));
    return renderArguments(parsed.options);
}

std::string renderEntry(const TasksEntry& entry, RenderFormat format, const ui::Environment& environment, Instant now) {
    if (format == RenderFormat::html) return renderEntryPage(entry, environment, now);
    return ui::treeJsonText(TasksWidgetEntryView{entry}.body(environment)) + "\n";
}

int renderCommand(std::span<const std::string_view> arguments) {
    auto options = readCommandLine(arguments, renderLine);
    // The error is already an exit status and is passed on as it is.
    if (!options) return options.error();
    auto parsed = renderArguments(*options);
    if (!parsed) return reportMisuse(renderLine.name, parsed.error());
    std::optional<TasksEntry> entry;
    if (parsed->entryPath) {
        auto text = readAll(*parsed->entryPath);
        if (!text) {
            std::fprintf(stderr, "quelt-widgets render: cannot read %s\n", parsed->entryPath->c_str());
            return exitFailed;
        }
        entry = decodeEntry(*text);
        if (!entry) {
            std::fputs("quelt-widgets render: not an entry\n", stderr);
            return exitFailed;
        }
    } else {
        entry = freshEntry();
    }
    auto output = renderEntry(*entry, parsed->format, ui::Environment::current(parsed->family), instantNow());
    // Output may sit in the buffer and fail only when flushed, so success needs both a full write
    // and a clean flush. The flush stands first in the condition and therefore runs even after a
    // short write.
    bool written = std::fwrite(output.data(), 1, output.size(), stdout) == output.size();
    return std::fflush(stdout) == 0 && written ? exitOk : exitFailed;
}
