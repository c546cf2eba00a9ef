#include "widget/presentation/render-command.h"

#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "common/exit-codes.h"
#include "widget/records/entry-json.h"
#include "widget/refresh/tasks-provider.h"
#include "widget/presentation/entry-html.h"
#include "widget/presentation/tasks-widget-view.h"
#include "widget/presentation/toolkit/tree-json.h"

namespace {

int usage() {
    std::fputs(
        "usage: quelt-widgets render --family small|medium|large|extraLarge [--entry FILE] [--format tree|html]\n",
        stderr);
    return exitUsage;
}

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
    auto done = std::make_shared<std::promise<Timeline>>();
    auto timeline = done->get_future();
    provider.getTimeline(HostContext{}, tasks, [done](Timeline result) { done->set_value(std::move(result)); });
    auto result = timeline.get();
    if (result.entries.empty()) return TasksEntry{instantNow(), UnavailableContent{}, std::nullopt};
    return result.entries.front();
}

}  // namespace

std::optional<RenderArguments> parseRenderArguments(std::span<const std::string_view> arguments) {
    RenderArguments parsed;
    bool hasFamily = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        auto name = arguments[i];
        if (i + 1 >= arguments.size()) return std::nullopt;
        auto value = arguments[++i];
        if (name == "--family") {
            auto family = familyFromName(value);
            if (!family || hasFamily) return std::nullopt;
            parsed.family = *family;
            hasFamily = true;
        } else if (name == "--entry" && !parsed.entryPath) {
            parsed.entryPath = std::string{value};
        } else if (name == "--format" && (value == "tree" || value == "html")) {
            parsed.format = value == "tree" ? RenderFormat::tree : RenderFormat::html;
        } else {
            return std::nullopt;
        }
    }
    if (!hasFamily) return std::nullopt;
    return parsed;
}

std::string renderEntry(const TasksEntry& entry, RenderFormat format, const ui::Environment& environment, Instant now) {
    if (format == RenderFormat::html) return renderEntryPage(entry, environment, now);
    return ui::treeJsonText(TasksWidgetEntryView{entry}.body(environment)) + "\n";
}

int renderCommand(std::span<const std::string_view> arguments) {
    auto parsed = parseRenderArguments(arguments);
    if (!parsed) return usage();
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
    bool written = std::fwrite(output.data(), 1, output.size(), stdout) == output.size();
    return std::fflush(stdout) == 0 && written ? exitOk : exitFailed;
}
