#pragma once
// An RFC 3986 URI reference split into its components. A component whose delimiter is present is
// present even when empty ("https://h/?" has an empty query, "https://@h" an empty user part), so
// that callers can tell "no query" from "an empty query".
//
// Written by hand rather than on libcurl's URL API, because the origin check must see the text as
// written: that API lower-cases the scheme, reads "127.1", "0x7f.0.0.1" and "local%68ost" as the
// loopback host, takes "https:/host" for "https://host", and its part setters rewrite escapes in
// lower case. (The HTTP engine does use it for redirects, where libcurl's own reading is the one
// that counts.)

#include <optional>
#include <string>
#include <string_view>

struct Url {
    std::optional<std::string> scheme;    // without ":"
    std::optional<std::string> userInfo;  // without "@"
    std::optional<std::string> host;      // present whenever "//" is; IP literals keep their brackets
    std::optional<std::string> port;      // digits only, possibly empty
    std::string path;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    friend bool operator==(const Url&, const Url&) = default;
};

// Absent when the text is not a URI reference: a character outside the component's grammar, a
// malformed percent escape, a port with non-digits, an unterminated IP literal.
std::optional<Url> parseUrl(std::string_view text);

// The reference written back out; parseUrl(formatUrl(u)) == u for every parsed u.
std::string formatUrl(const Url& url);
