#pragma once
// Added latency and forced failures per route, for tests and benchmarks. A route is "workspaces",
// "tasks", "timer" or "complete"; "tasks:<workspaceId>" narrows "tasks" to one workspace and wins
// over it.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tools/demo-backend/wire-json.h"

struct FaultTable {
    std::map<std::string, int> latencyMs;
    std::map<std::string, int> failStatus;

    friend bool operator==(const FaultTable&, const FaultTable&) = default;
};

// Which route a request took, for looking up its faults.
struct FaultKey {
    std::string route;        // "workspaces", "tasks", "timer" or "complete"
    std::string workspaceId;  // only for "tasks"
};

[[nodiscard]] bool isFaultRoute(std::string_view route);

inline constexpr int maxLatencyMs = 600'000;
[[nodiscard]] bool isFailStatus(int status);  // 200 ... 599

enum class FaultKind { latency, fail };

// "ROUTE=VALUE" from the command line into the table; an error text when malformed.
[[nodiscard]] std::expected<void, std::string> addFaultSetting(FaultTable& table, FaultKind kind,
                                                               std::string_view setting);

[[nodiscard]] int latencyFor(const FaultTable& table, const FaultKey& key);
[[nodiscard]] std::optional<int> failStatusFor(const FaultTable& table, const FaultKey& key);

// {"latency":{ROUTE:MS,...},"fail":{ROUTE:STATUS,...}}; both members optional on input.
[[nodiscard]] WireJson faultsToJson(const FaultTable& table);
[[nodiscard]] std::expected<FaultTable, std::string> faultsFromJson(const WireJson& json);
