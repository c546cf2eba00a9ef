/*
 * Fills a fault table from command-line settings or from JSON, and looks up the latency or status
 * for a request in it. Both inputs go through isFaultRoute and validValue, so they accept the same
 * routes and ranges. Errors come back as text that starts with the route where one is known, and
 * callers may put their own context in front. The lookups rebuild the "route:workspace" key as a
 * string, so it must be spelled just as the inputs store it.
 */
#include "tools/demo-backend/demo-faults.h"

#include <charconv>

namespace {

// The end check refuses trailing text: "5ms" reads as 5 but stops at "m". std::from_chars takes no
// leading space or "+"; a minus sign passes here and is left to validValue.
[[nodiscard]] std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

[[nodiscard]] bool validValue(FaultKind kind, int value) {
    return kind == FaultKind::latency ? value >= 0 && value <= maxLatencyMs : isFailStatus(value);
}

std::string valueError(FaultKind kind) {
    return kind == FaultKind::latency ? "latency must be 0 ... " + std::to_string(maxLatencyMs) + " ms"
                                      : "status must be 200 ... 599";
}

// The narrow key goes first: with "tasks" at 100 and "tasks:w2" at 900, workspace "w2" gets 900
// and "w1" falls back to 100. A stored 0 counts as found, so it can switch off a broader latency
// for one workspace.
template <class T>
[[nodiscard]] std::optional<T> lookup(const std::map<std::string, T>& values, const FaultKey& key) {
    if (!key.workspaceId.empty()) {
        auto narrow = values.find(key.route + ":" + key.workspaceId);
        if (narrow != values.end()) return narrow->second;
    }
    auto broad = values.find(key.route);
    if (broad != values.end()) return broad->second;
    return std::nullopt;
}

// Stores entries as it goes, so an error can leave `into` partly filled. faultsFromJson passes in
// a local table and drops it on error.
[[nodiscard]] std::expected<void, std::string> readSection(const WireJson& json, const char* name, FaultKind kind,
                                                           std::map<std::string, int>& into) {
    auto member = json.find(name);
    if (member == json.end() || member->is_null()) return {};
    if (!member->is_object()) return std::unexpected(std::string(name) + " must be an object");
    for (auto& [route, value] : member->items()) {
        if (!isFaultRoute(route)) return std::unexpected("unknown route " + route);
        if (!value.is_number_integer()) return std::unexpected(route + ": not an integer");
        auto number = value.get<long long>();
        // The range is checked on the long long, before the cast, so a large number can't be cut
        // down to a valid int.
        if (number < 0 || number > 100'000'000 || !validValue(kind, static_cast<int>(number))) {
            return std::unexpected(route + ": " + valueError(kind));
        }
        into[route] = static_cast<int>(number);
    }
    return {};
}

}  // namespace

bool isFaultRoute(std::string_view route) {
    if (route == "workspaces" || route == "tasks" || route == "timer" || route == "complete") return true;
    constexpr std::string_view narrowTasks = "tasks:";
    // The size check refuses a bare "tasks:", which names no workspace.
    return route.starts_with(narrowTasks) && route.size() > narrowTasks.size();
}

bool isFailStatus(int status) { return status >= 200 && status <= 599; }

std::expected<void, std::string> addFaultSetting(FaultTable& table, FaultKind kind, std::string_view setting) {
    // Workspace ids may hold "=", the value never does.
    auto equals = setting.rfind('=');
    if (equals == std::string_view::npos) return std::unexpected("expected ROUTE=VALUE, got " + std::string(setting));
    // "tasks:a=b=0" splits into "tasks:a=b" and "0". The table is written only after both parts
    // pass, so a refused setting leaves it as it was.
    std::string_view route = setting.substr(0, equals);
    if (!isFaultRoute(route)) return std::unexpected("unknown route " + std::string(route));
    std::optional<int> value = parseInt(setting.substr(equals + 1));
    if (!value || !validValue(kind, *value)) return std::unexpected(std::string(route) + ": " + valueError(kind));
    auto& values = kind == FaultKind::latency ? table.latencyMs : table.failStatus;
    values[std::string(route)] = *value;
    return {};
}

int latencyFor(const FaultTable& table, const FaultKey& key) { return lookup(table.latencyMs, key).value_or(0); }

std::optional<int> failStatusFor(const FaultTable& table, const FaultKey& key) { return lookup(table.failStatus, key); }

WireJson faultsToJson(const FaultTable& table) {
    return WireJson{{"latency", table.latencyMs}, {"fail", table.failStatus}};
}

std::expected<FaultTable, std::string> faultsFromJson(const WireJson& json) {
    if (!json.is_object()) return std::unexpected("expected a JSON object");
    FaultTable table;
    if (auto read = readSection(json, "latency", FaultKind::latency, table.latencyMs); !read) {
        return std::unexpected(read.error());
    }
    if (auto read = readSection(json, "fail", FaultKind::fail, table.failStatus); !read) {
        return std::unexpected(read.error());
    }
    return table;
}
