#pragma once
// One process that takes audio input, its JSON form, and the order in which users are reported.

#include <cstdint>
#include <string>
#include <vector>

struct MicUser {
    std::int32_t pid = -1;  // -1 when the registry did not tell it
    std::string bundleId;   // empty when the process has none or the query failed

    bool operator==(const MicUser&) const = default;
};

// Ascending by `bundleId` (Unicode scalar values after canonical composition), then by `pid`.
void sortForReport(std::vector<MicUser>& users);

// {"pid":…,"bundleId":"…"} without whitespace.
void appendMicUserJson(std::string& out, const MicUser& user);

// The JSON array of the users in the order given, without whitespace; "[]" when empty.
[[nodiscard]] std::string micUsersJson(const std::vector<MicUser>& users);
