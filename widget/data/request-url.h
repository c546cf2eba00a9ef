#pragma once
// Request URLs built on the session's origin: its scheme, host and port, the request's own path,
// and its query items (or no query at all).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "widget/data/url.h"

struct QueryItem {
    std::string_view name;
    std::string_view value;
};

// Letters, digits and - . _ ~ ! $ & ' ( ) * + , ; = : @ / as they are; every other byte as %XX.
std::string percentEncodePath(std::string_view text);

// Absent when the origin has no scheme or host, or the result is not a valid URL.
std::optional<std::string> requestUrl(const Url& origin, std::string_view path, std::span<const QueryItem> query = {});
