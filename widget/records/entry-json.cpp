/*
 * Turns timeline entries into compact JSON and reads them back. Encoding appends piece by piece to
 * one string: encodeEntry and encodeTimeline reserve space, then call appendEntryJson, which hands
 * over to appendContent and appendTimer. Decoding parses the text into a JSON tree, and
 * decodeEntryJson walks it through decodeContent and decodeTimer. Both directions are all or
 * nothing: a part that fails makes its caller return an empty result, so one bad task loses the
 * entry and one bad entry loses the timeline.
 */
#include "widget/records/entry-json.h"

#include <nlohmann/json.hpp>

#include "common/json-text.h"
#include "widget/records/json-members.h"
#include "widget/records/task-json.h"

namespace {

using nlohmann::json;

// On false, out keeps whatever was appended before the failure, so a caller has to discard the
// string. encodeEntry and encodeTimeline do so by returning std::nullopt.
[[nodiscard]] bool appendContent(std::string& out, const WidgetContent& content) {
    if (std::holds_alternative<SignedOutContent>(content)) {
        out += R"({"kind":"signedOut"})";
        return true;
    }
    if (std::holds_alternative<UnavailableContent>(content)) {
        out += R"({"kind":"unavailable"})";
        return true;
    }
    // What is left is taken to be TasksContent. std::get throws on another alternative, so a new
    // kind of content needs its own branch above this line, and one in decodeContent too.
    const auto& tasks = std::get<TasksContent>(content);
    out += R"({"kind":"tasks","tasks":[)";
    for (std::size_t i = 0; i < tasks.tasks.size(); ++i) {
        if (i > 0) out += ',';
        if (!appendTaskJson(out, tasks.tasks[i])) return false;
    }
    out += ']';
    if (tasks.stale) {
        out += ",\"stale\":";
        if (!appendJsonNumber(out, tasks.stale->seconds)) return false;
    }
    out += '}';
    return true;
}

[[nodiscard]] bool appendTimer(std::string& out, const WidgetTimer& timer) {
    out += '{';
    // The && chain stops at the first text that cannot be written, and ok then skips the numbers
    // as well. The punctuation below is still appended, which does no harm because a false result
    // makes the callers drop the text.
    bool ok = appendExactJsonMember(out, "cardId", timer.cardId) &&
              appendExactJsonMember(out, "cardTitle", timer.cardTitle) &&
              appendExactJsonMember(out, "boardId", timer.boardId) &&
              appendExactJsonMember(out, "workspaceId", timer.workspaceId);
    out += ",\"countedSince\":";
    ok = ok && appendJsonNumber(out, timer.countedSince.seconds);
    if (timer.awaySince) {
        out += ",\"awaySince\":";
        ok = ok && appendJsonNumber(out, timer.awaySince->seconds);
    }
    out += '}';
    return ok;
}

[[nodiscard]] std::optional<WidgetContent> decodeContent(const json& object) {
    using namespace json_members;
    std::string kind;
    // kind is read first because it decides which other members matter: with "signedOut", a tasks
    // member of whatever type is ignored.
    if (!object.is_object() || !required(object, "kind", kind)) return std::nullopt;
    if (kind == "signedOut") return SignedOutContent{};
    if (kind == "unavailable") return UnavailableContent{};
    if (kind != "tasks") return std::nullopt;
    TasksContent content;
    auto tasks = find(object, "tasks");
    // tasks has to be an array, though an empty one will do. A missing or null stale leaves
    // content.stale empty, while a wrong type or an instant out of range fails the content.
    if (!tasks || !tasks->is_array() || !optional(object, "stale", content.stale)) return std::nullopt;
    content.tasks.reserve(tasks->size());
    for (const auto& item : *tasks) {
        auto task = decodeTaskJson(item);
        if (!task) return std::nullopt;
        content.tasks.push_back(std::move(*task));
    }
    return content;
}

[[nodiscard]] std::optional<WidgetTimer> decodeTimer(const json& object) {
    using namespace json_members;
    WidgetTimer timer;
    // Checking is_object first and chaining with && means the timer is returned only when each
    // read succeeded; a failed read may leave its target half set.
    bool ok = object.is_object() && required(object, "cardId", timer.cardId) &&
              required(object, "cardTitle", timer.cardTitle) && required(object, "boardId", timer.boardId) &&
              required(object, "workspaceId", timer.workspaceId) &&
              required(object, "countedSince", timer.countedSince) && optional(object, "awaySince", timer.awaySince);
    if (!ok) return std::nullopt;
    return timer;
}

// The size is used just to reserve memory. A low estimate costs a reallocation and never truncates
// the text.
std::size_t estimatedEntrySize(const TasksEntry& entry) {
    std::size_t size = 512;
    if (auto tasks = std::get_if<TasksContent>(&entry.content))
        for (const auto& task : tasks->tasks) size += estimatedTaskJsonSize(task);
    return size;
}

}  // namespace

bool appendEntryJson(std::string& out, const TasksEntry& entry) {
    out += "{\"date\":";
    if (!appendJsonNumber(out, entry.date.seconds)) return false;
    out += ",\"content\":";
    if (!appendContent(out, entry.content)) return false;
    if (entry.timer) {
        out += ",\"timer\":";
        if (!appendTimer(out, *entry.timer)) return false;
    }
    out += '}';
    return true;
}

std::optional<std::string> encodeEntry(const TasksEntry& entry) {
    std::string out;
    out.reserve(estimatedEntrySize(entry));
    if (!appendEntryJson(out, entry)) return std::nullopt;
    return out;
}

std::optional<std::string> encodeTimeline(const Timeline& timeline) {
    std::size_t size = 64;
    for (const auto& entry : timeline.entries) size += estimatedEntrySize(entry);
    std::string out;
    out.reserve(size);
    out += "{\"entries\":[";
    for (std::size_t i = 0; i < timeline.entries.size(); ++i) {
        if (i > 0) out += ',';
        if (!appendEntryJson(out, timeline.entries[i])) return std::nullopt;
    }
    out += "],\"reloadAfter\":";
    if (!appendJsonNumber(out, timeline.reloadAfter.seconds)) return std::nullopt;
    out += '}';
    return out;
}

std::optional<TasksEntry> decodeEntryJson(const json& object) {
    using namespace json_members;
    TasksEntry entry;
    if (!object.is_object() || !required(object, "date", entry.date)) return std::nullopt;
    auto content = find(object, "content");
    // Catches a missing content only. A null one is found, and decodeContent then refuses it for
    // not being an object.
    if (!content) return std::nullopt;
    auto decoded = decodeContent(*content);
    if (!decoded) return std::nullopt;
    entry.content = std::move(*decoded);
    // A missing or null timer leaves entry.timer empty and is fine. A timer that is there must
    // decode, so the empty result of decodeTimer is treated as failure and not as absence.
    if (auto timer = find(object, "timer"); !isAbsent(timer)) {
        entry.timer = decodeTimer(*timer);
        if (!entry.timer) return std::nullopt;
    }
    return entry;
}

std::optional<TasksEntry> decodeEntry(std::string_view text) {
    // The false turns exceptions off: text that is not JSON, the empty text included, gives a
    // discarded value, tested on the next line. Naming the variable json is possible because
    // lookup before :: ignores variables.
    auto json = json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return decodeEntryJson(json);
}

std::optional<Timeline> decodeTimeline(std::string_view text) {
    using namespace json_members;
    auto json = json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    Timeline timeline;
    auto entries = find(json, "entries");
    // entries may be an empty array, which gives a timeline without entries, but reloadAfter must
    // be present and within the usable range.
    if (!entries || !entries->is_array() || !required(json, "reloadAfter", timeline.reloadAfter)) return std::nullopt;
    for (const auto& item : *entries) {
        auto entry = decodeEntryJson(item);
        if (!entry) return std::nullopt;
        timeline.entries.push_back(std::move(*entry));
    }
    return timeline;
}
