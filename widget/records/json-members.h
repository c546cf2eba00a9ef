#pragma once
// Reading members of a decoded JSON object under the house rules: a required member that is
// missing, null or of another type fails; an optional one that is missing or null is absent, and
// of another type fails; so does an instant outside the usable range (instant.h), which no file
// or entry of ours can hold. Every reader returns false on failure and leaves `out` unspecified.

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "widget/time/instant.h"

namespace json_members {

using nlohmann::json;

// The parsed text, or the parser's words for why it is not JSON (with the line and column).
[[nodiscard]] inline std::expected<json, std::string> parse(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::exception& error) {
        return std::unexpected(std::string{"not JSON: "} + error.what());
    }
}

// The member, or null when it is missing or the value is not an object.
[[nodiscard]] inline const json* find(const json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

[[nodiscard]] inline bool isAbsent(const json* member) { return member == nullptr || member->is_null(); }

[[nodiscard]] inline bool required(const json& object, std::string_view name, std::string& out) {
    auto member = find(object, name);
    if (!member || !member->is_string()) return false;
    out = member->get_ref<const std::string&>();
    return true;
}

[[nodiscard]] inline bool optional(const json& object, std::string_view name, std::optional<std::string>& out) {
    auto member = find(object, name);
    if (isAbsent(member)) {
        out.reset();
        return true;
    }
    if (!member->is_string()) return false;
    out = member->get_ref<const std::string&>();
    return true;
}

[[nodiscard]] inline bool required(const json& object, std::string_view name, Instant& out) {
    auto member = find(object, name);
    if (!member || !member->is_number()) return false;
    out = Instant{member->get<double>()};
    return isUsableInstant(out);
}

[[nodiscard]] inline bool optional(const json& object, std::string_view name, std::optional<Instant>& out) {
    auto member = find(object, name);
    if (isAbsent(member)) {
        out.reset();
        return true;
    }
    if (!member->is_number()) return false;
    out = Instant{member->get<double>()};
    return isUsableInstant(*out);
}

}  // namespace json_members
