/*
 * Writes one task as a JSON object into a caller's buffer and reads one back from a parsed object.
 * Both directions use the same member names, so a name changed on one side must change on the
 * other. Failure ends either direction at once.
 */
#include "widget/records/task-json.h"

#include "common/json-text.h"
#include "widget/records/json-members.h"

// On false, out keeps the part already written, so the caller has to drop the whole text.
bool appendTaskJson(std::string& out, const WidgetTask& task) {
    out += "{\"id\":";
    if (!appendExactJsonString(out, task.id)) return false;
    if (!appendExactJsonMember(out, "title", task.title)) return false;
    if (task.dueAt) {
        out += ",\"dueAt\":";
        if (!appendJsonNumber(out, task.dueAt->seconds)) return false;
    }
    if (!appendExactJsonMember(out, "boardId", task.boardId)) return false;
    if (!appendExactJsonMember(out, "boardName", task.boardName)) return false;
    if (task.boardColor && !appendExactJsonMember(out, "boardColor", *task.boardColor)) return false;
    if (!appendExactJsonMember(out, "workspaceId", task.workspaceId)) return false;
    if (task.doneColumnId && !appendExactJsonMember(out, "doneColumnId", *task.doneColumnId)) return false;
    out += '}';
    return true;
}

std::size_t estimatedTaskJsonSize(const WidgetTask& task) {
    // An allowance for names, punctuation and the number; escapes can lengthen the text beyond it,
    // and the string then just grows.
    constexpr std::size_t membersAndNumbers = 160;
    return membersAndNumbers + task.id.size() + task.title.size() + task.boardId.size() + task.boardName.size() +
           task.boardColor.value_or("").size() + task.workspaceId.size() + task.doneColumnId.value_or("").size();
}

std::optional<WidgetTask> decodeTaskJson(const nlohmann::json& object) {
    using namespace json_members;
    WidgetTask task;
    // The object check comes first and && stops at the first failure; a half-filled task is never
    // returned.
    bool ok = object.is_object() && required(object, "id", task.id) && required(object, "title", task.title) &&
              optional(object, "dueAt", task.dueAt) && required(object, "boardId", task.boardId) &&
              required(object, "boardName", task.boardName) && optional(object, "boardColor", task.boardColor) &&
              required(object, "workspaceId", task.workspaceId) && optional(object, "doneColumnId", task.doneColumnId);
    if (!ok) return std::nullopt;
    return task;
}
