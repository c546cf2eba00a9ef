// earwatch's JSON line with hostile application names: always one line of valid JSON, and every
// name that is valid UTF-8 reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "earwatch/mic-user.h"
#include "fuzz/fuzz-check.h"

namespace {

bool isValidUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Names are separated by a zero byte; each is preceded by the four bytes of its pid.
    std::vector<MicUser> users;
    std::string_view rest{reinterpret_cast<const char*>(data), size};
    while (rest.size() >= 4 && users.size() < 64) {
        MicUser user;
        std::memcpy(&user.pid, rest.data(), 4);
        rest.remove_prefix(4);
        auto end = rest.find('\0');
        user.bundleId = std::string{rest.substr(0, end)};
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        users.push_back(std::move(user));
    }
    auto line = micUsersJson(users);
    FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
    auto parsed = nlohmann::json::parse(line, nullptr, false);
    FUZZ_CHECK(!parsed.is_discarded() && parsed.is_array() && parsed.size() == users.size());
    for (std::size_t i = 0; i < users.size(); ++i) {
        FUZZ_CHECK(parsed[i]["pid"] == users[i].pid);
        if (isValidUtf8(users[i].bundleId)) FUZZ_CHECK(parsed[i]["bundleId"] == users[i].bundleId);
    }
    return 0;
}
