#include "widget/refresh/data-commands.h"

#include <cstdio>
#include <future>
#include <memory>

#include "widget/records/entry-json.h"
#include "widget/refresh/tasks-provider.h"
#include "common/exit-codes.h"

namespace {

int usage(const char* text) {
    std::fprintf(stderr, "usage: quelt-widgets %s\n", text);
    return exitUsage;
}

int printEncoded(const std::optional<std::string>& text) { return text && printLine(*text) ? exitOk : exitFailed; }

// An entry that is not fresh says why on standard error, in one line; standard output stays the
// entry alone.
void finishRefresh(const TasksEntry& entry) {
    if (entry.cause) std::fprintf(stderr, "quelt-widgets: %s\n", entry.cause->c_str());
}

}  // namespace

bool printLine(std::string_view text) {
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fputc('\n', stdout) != EOF;
    return std::fflush(stdout) == 0 && ok;
}

int placeholderCommand(std::span<const std::string_view> arguments) {
    if (!arguments.empty()) return usage("placeholder");
    return printEncoded(encodeEntry(TasksProvider::placeholder(HostContext{})));
}

int snapshotCommand(std::span<const std::string_view> arguments) {
    HostContext context;
    for (auto argument : arguments) {
        if (argument != "--preview") return usage("snapshot [--preview]");
        context.isPreview = true;
    }
    // The program's edge: the engine and the container folder are made here and handed down. The
    // tasks go first, and the engine's thread is joined when it goes.
    HttpEngine engine;
    BackgroundTasks tasks;  // its thread is waited for before the promise goes
    TasksProvider provider{engine, containerFolderFrom(processPathEnvironment())};
    // Shared: the provider's thread may still be leaving set_value when get() returns.
    auto done = std::make_shared<std::promise<TasksEntry>>();
    auto entry = done->get_future();
    provider.getSnapshot(context, tasks, [done](TasksEntry result) { done->set_value(std::move(result)); });
    auto result = entry.get();
    finishRefresh(result);
    return printEncoded(encodeEntry(result));
}

int timelineCommand(std::span<const std::string_view> arguments) {
    if (!arguments.empty()) return usage("timeline");
    HttpEngine engine;
    BackgroundTasks tasks;
    TasksProvider provider{engine, containerFolderFrom(processPathEnvironment())};
    auto done = std::make_shared<std::promise<Timeline>>();
    auto timeline = done->get_future();
    provider.getTimeline(HostContext{}, tasks, [done](Timeline result) { done->set_value(std::move(result)); });
    auto result = timeline.get();
    if (!result.entries.empty()) finishRefresh(result.entries.front());
    return printEncoded(encodeTimeline(result));
}
