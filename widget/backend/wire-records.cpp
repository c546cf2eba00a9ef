#include "widget/backend/wire-records.h"

#include <nlohmann/json.hpp>

#include "widget/records/json-members.h"

namespace {

using json_members::find;
using json_members::isAbsent;
using nlohmann::json;

// Every decoder returns false on failure and leaves in `why` where and what: the innermost level
// names the member and what is wrong with it, and each level on the way out puts its own name in
// front ("items[3].title: missing, null or not a string").
[[nodiscard]] bool fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

// `why` as seen from the level that holds `head`.
void nest(std::string& why, std::string_view head) {
    bool joined = why.starts_with(':') || why.starts_with('[');
    why = std::string{head} + (joined ? "" : ".") + why;
}

[[nodiscard]] bool isObject(const json& value, std::string& why) {
    return value.is_object() || fail(why, std::string{": not an object but "} + value.type_name());
}

[[nodiscard]] bool field(const json& object, std::string_view name, std::string& out, std::string& why) {
    return json_members::required(object, name, out) ||
           fail(why, std::string{name} + ": missing, null or not a string");
}

[[nodiscard]] bool field(const json& object, std::string_view name, std::optional<std::string>& out, std::string& why) {
    return json_members::optional(object, name, out) || fail(why, std::string{name} + ": not a string");
}

[[nodiscard]] bool decode(const json& value, WorkspaceDto& out, std::string& why) {
    return isObject(value, why) && field(value, "id", out.id, why);
}

[[nodiscard]] bool decode(const json& value, StatusRefDto& out, std::string& why) {
    return isObject(value, why) && field(value, "id", out.id, why);
}

[[nodiscard]] bool decode(const json& value, MyTaskDto& out, std::string& why);
[[nodiscard]] bool decode(const json& value, MyTimerDto::Card& out, std::string& why);
[[nodiscard]] bool decode(const json& value, MyTimerDto::Timer& out, std::string& why);
[[nodiscard]] bool decode(const json& value, MyTimerDto::Span& out, std::string& why);
[[nodiscard]] bool decode(const json& value, MyTimerDto::Autopause& out, std::string& why);

template <class T>
[[nodiscard]] bool decode(const json& value, std::vector<T>& out, std::string& why) {
    if (!value.is_array()) return fail(why, std::string{": not an array but "} + value.type_name());
    out.resize(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!decode(value[i], out[i], why)) {
            nest(why, "[" + std::to_string(i) + "]");
            return false;
        }
    }
    return true;
}

// A required member holding a record (or a list of records).
template <class T>
[[nodiscard]] bool requiredRecord(const json& object, std::string_view name, T& out, std::string& why) {
    auto member = find(object, name);
    if (!member) return fail(why, std::string{name} + ": missing");
    if (decode(*member, out, why)) return true;
    nest(why, name);
    return false;
}

// An optional member holding a record: missing or null is absent.
template <class T>
[[nodiscard]] bool optionalRecord(const json& object, std::string_view name, std::optional<T>& out, std::string& why) {
    auto member = find(object, name);
    if (isAbsent(member)) {
        out.reset();
        return true;
    }
    out.emplace();
    if (decode(*member, *out, why)) return true;
    nest(why, name);
    return false;
}

[[nodiscard]] bool decode(const json& value, MyTaskDto& out, std::string& why) {
    return isObject(value, why) && field(value, "id", out.id, why) && field(value, "title", out.title, why) &&
           field(value, "dueAt", out.dueAt, why) && field(value, "boardId", out.boardId, why) &&
           field(value, "boardName", out.boardName, why) && field(value, "boardColor", out.boardColor, why) &&
           optionalRecord(value, "doneColumn", out.doneColumn, why);
}

[[nodiscard]] bool decode(const json& value, MyTasksDto& out, std::string& why) {
    return isObject(value, why) && requiredRecord(value, "items", out.items, why);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto::Card& out, std::string& why) {
    return isObject(value, why) && field(value, "id", out.id, why) && field(value, "title", out.title, why) &&
           field(value, "boardId", out.boardId, why) && field(value, "workspaceId", out.workspaceId, why);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto::Timer& out, std::string& why) {
    return isObject(value, why) && field(value, "startedAt", out.startedAt, why) &&
           optionalRecord(value, "card", out.card, why);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto::Span& out, std::string& why) {
    return isObject(value, why) && field(value, "startedAt", out.startedAt, why) &&
           field(value, "endedAt", out.endedAt, why) && field(value, "status", out.status, why);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto::Autopause& out, std::string& why) {
    return isObject(value, why) && requiredRecord(value, "spans", out.spans, why);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto& out, std::string& why) {
    return isObject(value, why) && optionalRecord(value, "timer", out.timer, why) &&
           field(value, "now", out.now, why) && optionalRecord(value, "autopause", out.autopause, why);
}

[[nodiscard]] bool decode(const json&, IgnoredDto&, std::string&) { return true; }

// Why the text is refused before it is parsed, found by one walk over its bytes: a bracket that opens a
// level deeper than maxAnswerDepth, or more than maxAnswerValues values (each array or object, and
// each element or member after a comma, counts one; brackets and commas inside strings are text).
// Malformed text is left for the parser to refuse.
[[nodiscard]] std::optional<std::string> refusedShape(std::string_view text) {
    int depth = 0;
    std::size_t values = 1;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{' || c == ',') {
            if (c != ',' && ++depth > maxAnswerDepth)
                return "nested deeper than " + std::to_string(maxAnswerDepth) + " levels at byte " + std::to_string(i);
            if (++values > maxAnswerValues)
                return "more than " + std::to_string(maxAnswerValues) + " values (at byte " + std::to_string(i) + ")";
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

// The parsed body, or why it was refused or is not JSON.
[[nodiscard]] std::expected<json, std::string> parseBody(std::string_view body) {
    if (auto refused = refusedShape(body)) return std::unexpected(std::move(*refused));
    return json_members::parse(body);
}

}  // namespace

template <class Payload>
std::expected<Payload, std::string> decodeEnvelope(std::string_view body) {
    auto envelope = parseBody(body);
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    if (!envelope->is_object()) return std::unexpected(std::string{"not an object but "} + envelope->type_name());
    auto data = find(*envelope, "data");
    if (!data) return std::unexpected("data: missing");
    Payload payload;
    std::string why;
    if (!decode(*data, payload, why)) {
        nest(why, "data");
        return std::unexpected(std::move(why));
    }
    return payload;
}

template std::expected<std::vector<WorkspaceDto>, std::string> decodeEnvelope(std::string_view);
template std::expected<MyTasksDto, std::string> decodeEnvelope(std::string_view);
template std::expected<MyTimerDto, std::string> decodeEnvelope(std::string_view);
template std::expected<IgnoredDto, std::string> decodeEnvelope(std::string_view);
