/*
 * Turns JSON text into typed records. decodeEnvelope parses the body, takes its data member and
 * hands it to the decode overload for the payload type, which checks the JSON type and reads the
 * members, going through requiredRecord or optionalRecord for nested records and lists. A failure
 * travels up as false until decodeEnvelope returns an empty optional, so a half-filled record does
 * not get out.
 */
#include "widget/data/wire-records.h"

#include <nlohmann/json.hpp>

#include "widget/data/json-members.h"

namespace {

using json_members::find;
using json_members::isAbsent;
using json_members::optional;
using json_members::required;
using nlohmann::json;

[[nodiscard]] bool decode(const json& value, WorkspaceDto& out) {
    return value.is_object() && required(value, "id", out.id);
}

[[nodiscard]] bool decode(const json& value, StatusRefDto& out) {
    return value.is_object() && required(value, "id", out.id);
}

// The templates below see by ordinary lookup just the overloads declared ahead of them, so a
// nested record whose decode is defined further down is declared here.
[[nodiscard]] bool decode(const json& value, MyTaskDto& out);
[[nodiscard]] bool decode(const json& value, MyTimerDto::Card& out);
[[nodiscard]] bool decode(const json& value, MyTimerDto::Timer& out);
[[nodiscard]] bool decode(const json& value, MyTimerDto::Span& out);
[[nodiscard]] bool decode(const json& value, MyTimerDto::Autopause& out);

template <class T>
[[nodiscard]] bool decode(const json& value, std::vector<T>& out) {
    if (!value.is_array()) return false;
    // If an element fails, out keeps this size and is partly filled; callers pass the failure on
    // and drop it.
    out.resize(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        if (!decode(value[i], out[i])) return false;
    return true;
}

// A required member holding a record (or a list of records).
template <class T>
[[nodiscard]] bool requiredRecord(const json& object, std::string_view name, T& out) {
    auto member = find(object, name);
    // A null member is found, and it is then left to decode to refuse it for not being an object
    // or array.
    return member && decode(*member, out);
}

// An optional member holding a record: missing or null is absent.
template <class T>
[[nodiscard]] bool optionalRecord(const json& object, std::string_view name, std::optional<T>& out) {
    auto member = find(object, name);
    if (isAbsent(member)) {
        out.reset();
        return true;
    }
    // The record is created first so that decode has something to fill. On failure out stays
    // engaged, so callers must go by the result alone.
    out.emplace();
    return decode(*member, *out);
}

[[nodiscard]] bool decode(const json& value, MyTaskDto& out) {
    return value.is_object() && required(value, "id", out.id) && required(value, "title", out.title) &&
           optional(value, "dueAt", out.dueAt) && required(value, "boardId", out.boardId) &&
           required(value, "boardName", out.boardName) && optional(value, "boardColor", out.boardColor) &&
           optionalRecord(value, "doneColumn", out.doneColumn);
}

[[nodiscard]] bool decode(const json& value, MyTasksDto& out) {
    return value.is_object() && requiredRecord(value, "items", out.items);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto::Card& out) {
    return value.is_object() && required(value, "id", out.id) && required(value, "title", out.title) &&
           required(value, "boardId", out.boardId) && required(value, "workspaceId", out.workspaceId);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto::Timer& out) {
    // A missing card is fine, but a card lacking one field fails the timer and with it the whole
    // payload.
    return value.is_object() && required(value, "startedAt", out.startedAt) && optionalRecord(value, "card", out.card);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto::Span& out) {
    return value.is_object() && required(value, "startedAt", out.startedAt) &&
           optional(value, "endedAt", out.endedAt) && required(value, "status", out.status);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto::Autopause& out) {
    return value.is_object() && requiredRecord(value, "spans", out.spans);
}

[[nodiscard]] bool decode(const json& value, MyTimerDto& out) {
    return value.is_object() && optionalRecord(value, "timer", out.timer) && required(value, "now", out.now) &&
           optionalRecord(value, "autopause", out.autopause);
}

// The data member itself is still required, as decodeEnvelope looks for it before calling this.
[[nodiscard]] bool decode(const json&, IgnoredDto&) { return true; }

}  // namespace

template <class Payload>
std::optional<Payload> decodeEnvelope(std::string_view body) {
    // The last argument turns parse exceptions off: bad text yields a discarded value, which the
    // next line tests.
    auto envelope = json::parse(body, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object()) return std::nullopt;
    auto data = find(envelope, "data");
    if (!data) return std::nullopt;
    Payload payload;
    if (!decode(*data, payload)) return std::nullopt;
    return payload;
}

// The template's body is in this file, so a further payload type needs a decode overload above and
// a line here to link.
template std::optional<std::vector<WorkspaceDto>> decodeEnvelope(std::string_view);
template std::optional<MyTasksDto> decodeEnvelope(std::string_view);
template std::optional<MyTimerDto> decodeEnvelope(std::string_view);
template std::optional<IgnoredDto> decodeEnvelope(std::string_view);
