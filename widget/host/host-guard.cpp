/*
 * Makes the host's secret and gives yes or no answers on request headers and secrets; the
 * functions share no state. The header checks compare whole strings with the few accepted
 * spellings and parse nothing.
 */
#include "widget/host/host-guard.h"

#include <sys/random.h>

#include <array>
#include <cstdint>

std::string makeHostSecret() {
    std::array<std::uint8_t, 32> bytes{};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, or -1 when interrupted; the loop then asks for
    // the rest.
    while (filled < bytes.size()) {
        auto got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) filled += std::size_t(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (auto byte : bytes) {
        // The high half comes first: 0xAF becomes af, and 32 bytes give 64 characters.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

bool isAllowedHostHeader(std::string_view host, int port) {
    auto suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix || host == "[::1]" + suffix;
}

bool isAllowedOriginHeader(std::string_view origin, int port) {
    if (origin.empty()) return true;  // same-origin GETs and non-browser clients send none
    auto suffix = ":" + std::to_string(port);
    return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix ||
           origin == "http://[::1]" + suffix;
}

bool isAllowedFetchSite(std::optional<std::string_view> value) {
    return !value || *value == "none" || *value == "same-origin";
}

bool secretsEqual(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    // Differing bits gather without an early exit, so texts of equal length take the same number
    // of steps.
    for (std::size_t i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}
