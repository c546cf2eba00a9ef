/*
 * Turns a subcommand's arguments into one call on the tasks provider and prints the answer as a
 * line of JSON. The snapshot and timeline commands hand the provider a callback that fulfils a
 * promise and then block on its future, which makes the asynchronous answer a plain local value.
 * Standard output carries the JSON alone; the reason for an entry that is not fresh goes to
 * standard error and leaves the exit status as it is.
 */
#include "widget/refresh/data-commands.h"

#include <cstdio>
#include <future>
#include <memory>

#include "widget/records/entry-json.h"
#include "widget/refresh/tasks-provider.h"
#include "cli/program-arguments.h"
#include "common/exit-codes.h"

namespace {

constexpr QueltOption previewOption[] = {{"--preview"}};

constexpr QueltCommand placeholderLine{"quelt-widgets placeholder",
                                       "usage: quelt-widgets placeholder\n"
                                       "\n"
                                       "Prints the placeholder entry as entry JSON.\n",
                                       {}};
constexpr QueltCommand snapshotLine{"quelt-widgets snapshot",
                                    "usage: quelt-widgets snapshot [--preview]\n"
                                    "\n"
                                    "Prints a snapshot entry as entry JSON: the tasks from the backend, else the\n"
                                    "cached ones. When the entry is not fresh, one line on standard error says why.\n"
                                    "\n"
                                    "options:\n"
                                    "  --preview   the snapshot of a gallery preview\n",
                                    previewOption};
constexpr QueltCommand timelineLine{
    "quelt-widgets timeline",
    "usage: quelt-widgets timeline\n"
    "\n"
    "Prints {\"entries\":[entry],\"reloadAfter\":...}: the current entry and when to ask\n"
    "again. When the entry is not fresh, one line on standard error says why.\n",
    {}};

// Text that could not be encoded fails the command just as a failed write does, and then nothing
// is printed.
int printEncoded(const std::optional<std::string>& text) { return text && printLine(*text) ? exitOk : exitFailed; }

// An entry that is not fresh says why on standard error, in one line; standard output stays the
// entry alone.
void finishRefresh(const TasksEntry& entry) {
    // The cause is passed as an argument and not as the format, because it can hold a URL, whose
    // percent escapes printf would read as conversions.
    if (entry.cause) std::fprintf(stderr, "quelt-widgets: %s\n", entry.cause->c_str());
}

}  // namespace

bool printLine(std::string_view text) {
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fputc('\n', stdout) != EOF;
    // The flush runs even after a failed write, and its result counts: standard output may be
    // buffered, so a full disk can show up only here.
    return std::fflush(stdout) == 0 && ok;
}

int placeholderCommand(std::span<const std::string_view> arguments) {
    // The error is itself the exit status to return.
    if (auto options = readCommandLine(arguments, placeholderLine); !options) return options.error();
    return printEncoded(encodeEntry(TasksProvider::placeholder(HostContext{})));
}

int snapshotCommand(std::span<const std::string_view> arguments) {
    auto options = readCommandLine(arguments, snapshotLine);
    if (!options) return options.error();
    HostContext context;
    context.isPreview = options->has("--preview");
    // The program's edge: the engine and the container folder are made here and handed down. The
    // tasks go first, and the engine's thread is joined when it goes.
    HttpEngine engine;
    BackgroundTasks tasks;  // its thread is waited for before the promise goes
    TasksProvider provider{engine, containerFolderFrom(processPathEnvironment())};
    // Shared: the provider's thread may still be leaving set_value when get() returns.
    auto done = std::make_shared<std::promise<TasksEntry>>();
    auto entry = done->get_future();
    // A preview without a session calls back before getSnapshot returns. The future was taken
    // beforehand and keeps the answer, so both orders work.
    provider.getSnapshot(context, tasks, [done](TasksEntry result) { done->set_value(std::move(result)); });
    auto result = entry.get();
    finishRefresh(result);
    return printEncoded(encodeEntry(result));
}

int timelineCommand(std::span<const std::string_view> arguments) {
    if (auto options = readCommandLine(arguments, timelineLine); !options) return options.error();
    HttpEngine engine;
    // Declared after the engine, as in snapshotCommand, so that the task is joined before the
    // engine it uses goes.
    BackgroundTasks tasks;
    TasksProvider provider{engine, containerFolderFrom(processPathEnvironment())};
    auto done = std::make_shared<std::promise<Timeline>>();
    auto timeline = done->get_future();
    provider.getTimeline(HostContext{}, tasks, [done](Timeline result) { done->set_value(std::move(result)); });
    auto result = timeline.get();
    // front() of an empty vector is undefined, hence the check; the timeline is printed either
    // way.
    if (!result.entries.empty()) finishRefresh(result.entries.front());
    return printEncoded(encodeTimeline(result));
}
