/*
 * Assembles request URLs from an origin, a path and query items. Only the query is encoded on the
 * way, so an id meant for the path must go through percentEncodePathSegment first.
 */
#include "widget/backend/request-url.h"

#include "widget/records/percent-encoding.h"

namespace {

constexpr std::string_view segmentPunctuation = "-._~!$&'()*+,;=:@";
// Query names and values keep only the unreserved characters, so "&", "=", "+" and "#" in a
// value can never change the query's meaning.
constexpr std::string_view queryValuePunctuation = "-._~";

}  // namespace

std::string percentEncodePathSegment(std::string_view text) {
    // Dots are among the kept characters, so these two segments need their own case.
    if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
    std::string out;
    out.reserve(text.size());
    appendPercentEncoded(out, text, segmentPunctuation);
    return out;
}

std::optional<std::string> requestUrl(const Url& origin, std::string_view path, std::span<const QueryItem> query) {
    if (!origin.scheme || !origin.host || origin.host->empty()) return std::nullopt;
    Url url;
    url.scheme = origin.scheme;
    url.host = origin.host;
    url.port = origin.port;
    url.path = std::string{path};
    if (!query.empty()) {
        std::string text;
        for (const auto& item : query) {
            // Each item adds at least "=", so text is empty only before the first one, even if its
            // name is empty.
            if (!text.empty()) text += '&';
            appendPercentEncoded(text, item.name, queryValuePunctuation);
            text += '=';
            appendPercentEncoded(text, item.value, queryValuePunctuation);
        }
        url.query = std::move(text);
    }
    // Reading the text back exposes a path that changes the structure: "/a?b" would return as path
    // "/a" with query "b", which differs from url.
    auto built = formatUrl(url);
    auto check = parseUrl(built);
    if (!check || *check != url) return std::nullopt;
    return built;
}
