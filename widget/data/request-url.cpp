/*
 * Builds request URLs from an origin and percent-encodes the parts that come from data. One
 * encoding loop serves both path segments and query items, with a predicate deciding which
 * characters stay. requestUrl encodes the query itself but takes the path as given, so callers
 * must encode variable segments first.
 */
#include "widget/data/request-url.h"

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isAlphaNumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

template <class Keep>
void appendEncoded(std::string& out, std::string_view text, Keep keep) {
    for (char c : text) {
        if (keep(c)) {
            out += c;
        } else {
            // Unsigned, so that 0xD0 gives the indexes 13 and 0 and not a negative one.
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xF];
        }
    }
}

bool isSegmentCharacter(char c) {
    return isAlphaNumeric(c) || std::string_view{"-._~!$&'()*+,;=:@"}.find(c) != std::string_view::npos;
}

// Query names and values keep only the unreserved characters, so "&", "=", "+" and "#" in a
// value can never change the query's meaning.
bool isQueryValueCharacter(char c) { return isAlphaNumeric(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

}  // namespace

std::string percentEncodePathSegment(std::string_view text) {
    // These consist of characters the encoder keeps, so they need a case of their own.
    if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
    std::string out;
    out.reserve(text.size());
    appendEncoded(out, text, isSegmentCharacter);
    return out;
}

std::optional<std::string> requestUrl(const Url& origin, std::string_view path, std::span<const QueryItem> query) {
    if (!origin.scheme || !origin.host || origin.host->empty()) return std::nullopt;
    // Starting from an empty Url leaves behind the origin's path, query and user part.
    Url url;
    url.scheme = origin.scheme;
    url.host = origin.host;
    url.port = origin.port;
    url.path = std::string{path};
    if (!query.empty()) {
        std::string text;
        for (const auto& item : query) {
            if (!text.empty()) text += '&';
            appendEncoded(text, item.name, isQueryValueCharacter);
            text += '=';
            appendEncoded(text, item.value, isQueryValueCharacter);
        }
        url.query = std::move(text);
    }
    auto built = formatUrl(url);
    auto check = parseUrl(built);
    // Reading the text back must give the same parts; a part that would be parsed differently
    // makes the result absent.
    if (!check || *check != url) return std::nullopt;
    return built;
}
