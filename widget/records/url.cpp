/*
 * Splits a URL into its parts and joins them again without changing a character. parseUrl cuts
 * from the outside in: fragment, query, scheme, authority, and what remains is the path. Each part
 * is checked against its own alphabet before it is stored, and one bad part makes the whole text
 * absent. Parts are kept as written, with case and escapes untouched, and an empty part stays
 * distinct from an absent one; formatUrl relies on both to give back the same text.
 */
#include "widget/records/url.h"

#include <algorithm>

#include "common/ascii-text.h"

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return asciiHexValue(c).has_value(); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view{"!$&'()*+,;="}.find(c) != std::string_view::npos; }

// Every character is allowed by `extra` or is unreserved, a sub-delimiter or part of a %XX escape.
template <class Extra>
bool isEncodedText(std::string_view text, Extra extra) {
    // An empty text passes, which is what lets a query, a fragment, a path or a host be empty.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: for "%4" the size is 2 and 0 + 2 >= 2 refuses
            // it, while "%41" has size 3 and goes on to the digit checks.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            // Skips the two digits; the loop's own step then passes the last of them.
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && !extra(c)) {
            return false;
        }
    }
    return true;
}

bool isPathText(std::string_view text) {
    return isEncodedText(text, [](char c) { return c == ':' || c == '@' || c == '/'; });
}
bool isQueryText(std::string_view text) {
    return isEncodedText(text, [](char c) { return c == ':' || c == '@' || c == '/' || c == '?'; });
}
bool isUserInfoText(std::string_view text) {
    return isEncodedText(text, [](char c) { return c == ':'; });
}
// Nothing extra is allowed, so a ":", "@" or "/" in a host name is refused unless it is written as
// an escape.
bool isRegName(std::string_view text) {
    return isEncodedText(text, [](char) { return false; });
}
// "[" IPv6address / IPvFuture "]": checked for its alphabet only; the host's owner decides more.
bool isIpLiteral(std::string_view text) {
    // At least one character is needed between the brackets, so "[]" is refused.
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
    auto inner = text.substr(1, text.size() - 2);
    return std::all_of(inner.begin(), inner.end(), [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; });
}

// Absent means only that no scheme was found, not that the text is bad; parseUrl then reads the
// text as a reference without one.
std::optional<std::string> schemeOf(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    auto candidate = text.substr(0, colon);
    // A "/", "?" or "#" before the colon makes it a relative path, not a scheme.
    if (!isAlpha(candidate.front())) return std::nullopt;
    for (char c : candidate)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    return std::string{candidate};
}

// May fill in some members of url before it returns false; parseUrl then discards the whole
// object.
bool splitAuthority(std::string_view authority, Url& url) {
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        auto user = authority.substr(0, at);
        if (!isUserInfoText(user)) return false;
        url.userInfo = std::string{user};
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    // Brackets are handled first because the colons inside them belong to the host: in
    // "[::1]:3000" only the one after "]" starts a port.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            // After the closing bracket only a port may follow, so "[::1]x" fails here.
            if (rest.front() != ':') return false;
            url.port = std::string{rest.substr(1)};
        }
        if (!isIpLiteral(host)) return false;
    } else {
        // Cuts at the first colon, so "h:1:2" gives the port "1:2", which the digit check below
        // refuses.
        if (auto colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            url.port = std::string{authority.substr(colon + 1)};
        }
        if (!isRegName(host)) return false;
    }
    // An empty port passes, as in "example.com:/", and stays distinct from no port at all.
    if (url.port && !std::all_of(url.port->begin(), url.port->end(), isDigit)) return false;
    url.host = std::string{host};
    return true;
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text) {
    Url url;
    // The fragment has to go first because it may hold "?" itself: in "/a?q#f?/" the query is "q"
    // and the fragment "f?/". A second "#" stays in the fragment and is refused by its check.
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
        auto fragment = text.substr(hash + 1);
        if (!isQueryText(fragment)) return std::nullopt;
        url.fragment = std::string{fragment};
        text = text.substr(0, hash);
    }
    if (auto question = text.find('?'); question != std::string_view::npos) {
        auto query = text.substr(question + 1);
        if (!isQueryText(query)) return std::nullopt;
        url.query = std::string{query};
        text = text.substr(0, question);
    }
    url.scheme = schemeOf(text);
    if (url.scheme) text.remove_prefix(url.scheme->size() + 1);
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        auto slash = text.find('/');
        // Without a slash the position is npos, and substr then takes the whole rest as the
        // authority.
        auto authority = text.substr(0, slash);
        if (!splitAuthority(authority, url)) return std::nullopt;
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
    }
    if (!isPathText(text)) return std::nullopt;
    // A relative path's first segment cannot hold a colon: it would read as a scheme.
    if (!url.scheme && !url.host && text.substr(0, text.find('/')).find(':') != std::string_view::npos)
        return std::nullopt;
    url.path = std::string{text};
    return url;
}

// Writes a delimiter for each part that is present, even an empty one. User info and port are
// written only along with a host, and nothing is checked or escaped here, so parts not taken from
// parseUrl must already be encoded.
std::string formatUrl(const Url& url) {
    std::string out;
    if (url.scheme) out += *url.scheme + ":";
    if (url.host) {
        out += "//";
        if (url.userInfo) out += *url.userInfo + "@";
        out += *url.host;
        if (url.port) out += ":" + *url.port;
    }
    out += url.path;
    if (url.query) out += "?" + *url.query;
    if (url.fragment) out += "#" + *url.fragment;
    return out;
}
