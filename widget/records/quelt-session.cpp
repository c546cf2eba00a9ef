#include "widget/records/quelt-session.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/json-text.h"
#include "widget/records/json-members.h"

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
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// Text from the file, quoted for a message as a JSON string, so that nothing in it can break the line.
[[nodiscard]] std::string quotedText(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

}  // namespace

SessionResult decodeSession(std::string_view fileContent) {
    auto json = json_members::parse(fileContent);
    if (!json) return std::unexpected(std::move(json.error()));
    if (!json->is_object()) return std::unexpected("not a JSON object");
    std::string originText;
    QueltSession session;
    if (!json_members::required(*json, "origin", originText))
        return std::unexpected("\"origin\": missing, null or not a string");
    if (!json_members::required(*json, "cookie", session.cookie))
        return std::unexpected("\"cookie\": missing, null or not a string");
    auto origin = parseUrl(originText);
    if (!origin) return std::unexpected("the origin " + quotedText(originText) + " is not a URL");
    if (!isAllowedOrigin(*origin))
        return std::unexpected("the origin " + quotedText(originText) +
                               " is refused: only https, or http on localhost or 127.0.0.1, with no path, query or "
                               "user part");
    if (session.cookie.empty()) return std::unexpected("the cookie is empty");
    if (!canBeHeaderValue(session.cookie))
        return std::unexpected("the cookie holds a line break or another control character");
    session.origin = std::move(*origin);
    return session;
}

SessionResult loadSession(const ContainerFolder& container) {
    auto path = container.file(sessionFileName);
    if (!path) return std::unexpected(std::string{noContainerText});
    auto content = readWholeFileChecked(*path, 1024 * 1024);
    if (!content) return std::unexpected(path->string() + ": " + content.error());
    auto session = decodeSession(*content);
    if (!session) return std::unexpected(path->string() + ": " + session.error());
    return session;
}
