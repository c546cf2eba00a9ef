/*
 * Splits a request target at its separators first and decodes the pieces afterwards. That order
 * lets an escaped "&", "=" or "?" remain plain data: "a=1%262" is one item with the value "1&2".
 */
#include "tools/demo-backend/request-target.h"

#include "common/ascii-text.h"

std::optional<std::string> percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%2" the "%" is at 1, and 1 + 2 reaches the
        // size 3.
        if (i + 2 >= text.size()) return std::nullopt;
        auto high = asciiHexValue(text[i + 1]);
        auto low = asciiHexValue(text[i + 2]);
        if (!high || !low) return std::nullopt;
        decoded += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    return decoded;
}

std::optional<RequestTarget> splitTarget(std::string_view target) {
    auto question = target.find('?');
    // Without a "?" the position is npos, and substr then takes the whole target.
    std::optional<std::string> path = percentDecode(target.substr(0, question));
    if (!path) return std::nullopt;
    RequestTarget result{std::move(*path), {}};
    if (question == std::string_view::npos) return result;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        // The rest is advanced before the item is examined, so skipping an empty item cannot loop
        // forever.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (item.empty()) continue;
        auto equals = item.find('=');
        auto name = percentDecode(item.substr(0, equals));
        auto value = percentDecode(equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1));
        if (!name || !value) return std::nullopt;
        result.query.emplace_back(std::move(*name), std::move(*value));
    }
    return result;
}

std::optional<std::string> queryValue(const QueryItems& query, std::string_view name) {
    for (const auto& [itemName, value] : query) {
        if (itemName == name) return value;
    }
    return std::nullopt;
}
