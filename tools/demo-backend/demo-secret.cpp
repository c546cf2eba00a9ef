/*
 * Creates the session cookie, compares secrets and vets text for use in headers, with no state
 * kept between calls.
 */
#include "tools/demo-backend/demo-secret.h"

#include <sys/random.h>

#include <array>
#include <cerrno>

std::optional<std::string> makeSessionCookie() {
    std::array<unsigned char, 32> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        // May deliver fewer bytes than asked or be interrupted by a signal, so the loop continues
        // from what is already filled.
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        filled += static_cast<size_t>(got);
    }
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string cookie = "quelt_session=";
    unsigned bits = 0;
    int bitCount = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        bitCount += 8;
        while (bitCount >= 6) {
            bitCount -= 6;
            cookie += alphabet[(bits >> bitCount) & 0x3F];
        }
    }
    // 256 bits make 42 characters of six bits with 4 bits left; those are shifted left by 2 to
    // form the 43rd.
    if (bitCount > 0) cookie += alphabet[(bits << (6 - bitCount)) & 0x3F];
    return cookie;
}

bool sameSecret(std::string_view given, std::string_view expected) {
    if (expected.empty()) return false;
    // A length mismatch is recorded up front, since the modulo below would otherwise let "abab"
    // match "ab".
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
    }
    return difference == 0;
}

bool isHeaderSafe(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}
