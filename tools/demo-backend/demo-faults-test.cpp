/*
 * Checks the fault table through both of its inputs, command-line settings and JSON, and then the
 * lookups made for a request. Each input has its own list of malformed cases, as the two are
 * parsed by different code under the same rules for routes and ranges. The lookup test fills its
 * table by hand, so a parsing mistake can't show up there as a lookup mistake.
 */
#include "tools/demo-backend/demo-faults.h"

#include <gtest/gtest.h>

namespace {

TEST(DemoFaults, ReadsSettingsFromTheCommandLine) {
    FaultTable table;
    EXPECT_TRUE(addFaultSetting(table, FaultKind::latency, "tasks=200"));
    EXPECT_TRUE(addFaultSetting(table, FaultKind::latency, "tasks:a=b=0"));  // workspace id "a=b"
    EXPECT_TRUE(addFaultSetting(table, FaultKind::fail, "timer=503"));
    EXPECT_TRUE(addFaultSetting(table, FaultKind::fail, "timer=401"));  // the last setting wins
    std::map<std::string, int> latency{{"tasks", 200}, {"tasks:a=b", 0}};
    std::map<std::string, int> fail{{"timer", 401}};
    EXPECT_EQ(table.latencyMs, latency);
    EXPECT_EQ(table.failStatus, fail);
}

TEST(DemoFaults, RejectsMalformedSettings) {
    struct Case {
        FaultKind kind;
        const char* setting;
    };
    // 600001, 199 and 600 each lie one past a limit. "5ms" starts with a good number but leaves
    // text over, and "Timer" fails because route names are matched with their case.
    for (Case bad :
         {Case{FaultKind::latency, "tasks"}, Case{FaultKind::latency, "=5"}, Case{FaultKind::latency, "users=5"},
          Case{FaultKind::latency, "tasks:=5"}, Case{FaultKind::latency, "tasks=-1"},
          Case{FaultKind::latency, "tasks=600001"}, Case{FaultKind::latency, "tasks=5ms"},
          Case{FaultKind::latency, "tasks="}, Case{FaultKind::fail, "timer=199"}, Case{FaultKind::fail, "timer=600"},
          Case{FaultKind::fail, "Timer=500"}}) {
        FaultTable table;
        EXPECT_FALSE(addFaultSetting(table, bad.kind, bad.setting)) << bad.setting;
        // A refused setting must not leave a half-made entry behind.
        EXPECT_EQ(table, FaultTable{}) << bad.setting;
    }
}

TEST(DemoFaults, OneWorkspaceWinsOverAllTasks) {
    FaultTable table;
    table.latencyMs = {{"tasks", 100}, {"tasks:w2", 900}};
    table.failStatus = {{"tasks:w3", 401}};
    EXPECT_EQ(latencyFor(table, FaultKey{"tasks", "w1"}), 100);
    EXPECT_EQ(latencyFor(table, FaultKey{"tasks", "w2"}), 900);
    EXPECT_EQ(latencyFor(table, FaultKey{"timer", {}}), 0);
    EXPECT_EQ(failStatusFor(table, FaultKey{"tasks", "w3"}), 401);
    // Neither "tasks:w1" nor "tasks" has a status here, so the failure set for "w3" must not reach
    // "w1".
    EXPECT_EQ(failStatusFor(table, FaultKey{"tasks", "w1"}), std::nullopt);
    EXPECT_EQ(failStatusFor(table, FaultKey{"tasks", ""}), std::nullopt);
}

TEST(DemoFaults, JsonRoundTrip) {
    FaultTable table;
    table.latencyMs = {{"workspaces", 10}, {"tasks:w 1", 20}};
    table.failStatus = {{"complete", 500}};
    auto read = faultsFromJson(faultsToJson(table));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, table);
    // A null section counts as absent, just like the missing "fail".
    auto empty = faultsFromJson(WireJson::parse(R"({"latency":null})"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, FaultTable{});
}

TEST(DemoFaults, RejectsMalformedJson) {
    // 18446744073709551615 is an integer, but too large for a signed 64-bit number; it must be
    // refused, not wrapped into range.
    for (const char* text : {R"([])", R"({"latency":[]})", R"({"latency":{"nope":1}})", R"({"latency":{"tasks":"1"}})",
                             R"({"latency":{"tasks":1.5}})", R"({"fail":{"timer":100}})", R"({"fail":{"timer":-500}})",
                             R"({"latency":{"tasks":18446744073709551615}})"}) {
        EXPECT_FALSE(faultsFromJson(WireJson::parse(text))) << text;
    }
}

}  // namespace
