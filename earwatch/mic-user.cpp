/*
 * Orders users for the report and writes them as compact JSON. Sorting uses composed copies of the
 * identifiers as keys, while the users themselves keep their text unchanged.
 */
#include "earwatch/mic-user.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "common/json-text.h"
#include "earwatch/unicode-text.h"

void sortForReport(std::vector<MicUser>& users) {
    // Compose each identifier once rather than at every comparison.
    std::vector<std::pair<std::string, MicUser>> keyed;
    keyed.reserve(users.size());
    for (auto& user : users) {
        // std::move is only a cast here, so composedText still reads the identifier before the
        // pair's constructor takes the user over.
        keyed.emplace_back(composedText(user.bundleId), std::move(user));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;  // UTF-8 byte order is scalar order
        return a.second.pid < b.second.pid;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        users[i] = std::move(keyed[i].second);
    }
}

void appendMicUserJson(std::string& out, const MicUser& user) {
    // The longest value, -2147483648, has 11 characters, so the conversion always fits and its
    // error code needs no check.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, user.pid).ptr;
    out += R"({"pid":)";
    out.append(digits, end);
    out += R"(,"bundleId":)";
    appendJsonString(out, user.bundleId);
    out += '}';
}

std::string micUsersJson(const std::vector<MicUser>& users) {
    std::string out = "[";
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (i > 0) out += ',';
        appendMicUserJson(out, users[i]);
    }
    out += ']';
    return out;
}
