#pragma once
// Entry JSON: a timeline entry as quelt-widgets prints it and as `render --entry` and the host read
// it back. Compact; time numbers and task objects exactly as in widget-cache.json; absent members
// left out:
//   {"date":763637400.25,
//    "content":{"kind":"tasks","tasks":[...],"stale":763600000},
//    "timer":{"cardId":"c1","cardTitle":"…","boardId":"b1","workspaceId":"w1",
//             "countedSince":763630000,"awaySince":763636000}}
// content.kind is "tasks", "signedOut" or "unavailable". A timeline is
//   {"entries":[entry,...],"reloadAfter":<time number>}.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "widget/records/tasks-entry.h"
#include "widget/records/timeline.h"

// Absent only when a text is not UTF-8 or a time is not finite.
[[nodiscard]] std::optional<std::string> encodeEntry(const TasksEntry& entry);
[[nodiscard]] std::optional<std::string> encodeTimeline(const Timeline& timeline);
[[nodiscard]] bool appendEntryJson(std::string& out, const TasksEntry& entry);

// Absent when the text is not JSON, a required member is missing, null or of another type, an
// optional member has a wrong type, or content.kind is unknown. Unknown members are ignored.
[[nodiscard]] std::optional<TasksEntry> decodeEntry(std::string_view text);
[[nodiscard]] std::optional<Timeline> decodeTimeline(std::string_view text);
[[nodiscard]] std::optional<TasksEntry> decodeEntryJson(const nlohmann::json& object);
