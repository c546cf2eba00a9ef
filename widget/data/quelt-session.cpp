/*
 * Loads the session file and accepts it only when origin and cookie both pass their checks.
 * loadSession finds and reads the file, then decodeSession parses the JSON, takes the two strings
 * and checks them. A step that fails ends in an absent result, with no hint of which one it was.
 */
#include "widget/data/quelt-session.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "widget/data/container.h"
#include "widget/data/json-members.h"

bool isAllowedOrigin(const Url& url) {
    if (!url.path.empty() && url.path != "/") return false;
    if (url.query) return false;
    if (url.userInfo) return false;
    if (!url.scheme) return false;
    if (*url.scheme == "https") return url.host && !url.host->empty();
    if (*url.scheme == "http") return url.host && (*url.host == "localhost" || *url.host == "127.0.0.1");
    return false;
}

namespace {

// Whether the text can stand as an HTTP header value: no control character but the tab. A cookie
// that cannot is no session (a line break in it would start another header).
[[nodiscard]] bool canBeHeaderValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters.
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

}  // namespace

std::optional<QueltSession> decodeSession(std::string_view fileContent) {
    // With exceptions off, malformed JSON comes back as a discarded value, tested on the next
    // line.
    auto json = nlohmann::json::parse(fileContent, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    std::string originText;
    QueltSession session;
    if (!json_members::required(json, "origin", originText) || !json_members::required(json, "cookie", session.cookie))
        return std::nullopt;
    auto origin = parseUrl(originText);
    if (!origin || !isAllowedOrigin(*origin)) return std::nullopt;
    if (session.cookie.empty() || !canBeHeaderValue(session.cookie)) return std::nullopt;
    session.origin = std::move(*origin);
    return session;
}

std::optional<QueltSession> loadSession() {
    auto path = groupFile(sessionFileName);
    if (!path) return std::nullopt;
    auto content = readWholeFile(*path, 1024 * 1024);
    if (!content) return std::nullopt;
    return decodeSession(*content);
}
