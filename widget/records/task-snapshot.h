#pragma once
// The last task list fetched successfully, kept in widget-cache.json in the container. A missing or
// unusable file is absent; a failed write says why.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget/records/container.h"
#include "widget/time/instant.h"
#include "widget/records/widget-task.h"

inline constexpr std::string_view cacheFileName = "widget-cache.json";
inline constexpr std::string_view cacheLockFileName = "widget-cache.lock";

struct TaskSnapshot {
    Instant fetchedAt;
    std::vector<WidgetTask> tasks;  // in the order the client produced

    friend bool operator==(const TaskSnapshot&, const TaskSnapshot&) = default;

    // Replaces the cache file atomically (last writer wins), or says why not (no container, a text
    // that is not UTF-8, the failed call with the system's words).
    [[nodiscard]] std::expected<void, std::string> save(const ContainerFolder& container) const;
    [[nodiscard]] static std::optional<TaskSnapshot> load(const ContainerFolder& container);
    // Drops every cached task with this id, keeping fetchedAt; no cache file, none is made.
    // Removals are serialised, within the process and across processes, so none is lost.
    static void remove(const ContainerFolder& container, std::string_view taskId);
};

// The file's exact text: compact, absent members left out, time numbers in shortest form.
// Absent when a text is not UTF-8 or a time is not finite.
[[nodiscard]] std::optional<std::string> encodeSnapshot(const TaskSnapshot& snapshot);
// Absent when the text is not JSON or any member, of the snapshot or of one task, is unusable.
[[nodiscard]] std::optional<TaskSnapshot> decodeSnapshot(std::string_view text);
