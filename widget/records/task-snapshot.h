#pragma once
// The last task list fetched successfully, kept in widget-cache.json in the container. Nothing
// here reports an error: a missing or unusable file is absent, a failed write is dropped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget/time/instant.h"
#include "widget/records/widget-task.h"

inline constexpr std::string_view cacheFileName = "widget-cache.json";
inline constexpr std::string_view cacheLockFileName = "widget-cache.lock";

struct TaskSnapshot {
    Instant fetchedAt;
    std::vector<WidgetTask> tasks;  // in the order the client produced

    friend bool operator==(const TaskSnapshot&, const TaskSnapshot&) = default;

    // Replaces the cache file atomically (last writer wins); no container, nothing written.
    void save() const;
    [[nodiscard]] static std::optional<TaskSnapshot> load();
    // Drops every cached task with this id, keeping fetchedAt; no cache file, none is made.
    // Removals are serialised, within the process and across processes, so none is lost.
    static void remove(std::string_view taskId);
};

// The file's exact text: compact, absent members left out, time numbers in shortest form.
// Absent when a text is not UTF-8 or a time is not finite.
[[nodiscard]] std::optional<std::string> encodeSnapshot(const TaskSnapshot& snapshot);
// Absent when the text is not JSON or any member, of the snapshot or of one task, is unusable.
[[nodiscard]] std::optional<TaskSnapshot> decodeSnapshot(std::string_view text);
