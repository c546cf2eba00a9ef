#pragma once
// quelt-widgets render --family small|medium|large|extraLarge [--entry FILE] [--format tree|html]
//
// Draws one entry in one family: `tree` prints the element tree as JSON (tree-json.h), `html` the
// self-contained page (html-renderer.h) under its own Content-Security-Policy. The entry is read
// as entry JSON from FILE, from standard input for "-", or, without --entry, made fresh by the
// timeline provider. Exit status: 0 done, 1 entry unreadable or undecodable or output failed,
// 2 wrong arguments.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "widget/records/tasks-entry.h"
#include "widget/presentation/toolkit/view-toolkit.h"
#include "widget/presentation/toolkit/widget-family.h"

enum class RenderFormat { tree, html };

struct RenderArguments {
    WidgetFamily family = WidgetFamily::small;
    std::optional<std::string> entryPath;  // "-" is standard input
    RenderFormat format = RenderFormat::tree;
};

// The arguments after "render", or the mistake that names the wrong one.
[[nodiscard]] std::expected<RenderArguments, std::string> parseRenderArguments(
    std::span<const std::string_view> arguments);

// The output for an entry, ending in a line feed. `now` starts the page's live timers.
[[nodiscard]] std::string renderEntry(const TasksEntry& entry, RenderFormat format, const ui::Environment& environment,
                                      Instant now);

[[nodiscard]] int renderCommand(std::span<const std::string_view> arguments);
