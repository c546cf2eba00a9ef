#pragma once
// Request URLs built on the session's origin: its scheme, host and port, the request's own path,
// and its query items (or no query at all).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "widget/records/url.h"

struct QueryItem {
    std::string_view name;
    std::string_view value;
};

// One path segment: letters, digits and - . _ ~ ! $ & ' ( ) * + , ; = : @ as they are, every other
// byte as %XX ("/" as %2F); a segment that is "." or ".." entirely has its dots as %2E, so that it
// is never read as a step up or a step in place.
std::string percentEncodePathSegment(std::string_view text);

// Absent when the origin has no scheme or host, or the result is not a valid URL.
std::optional<std::string> requestUrl(const Url& origin, std::string_view path, std::span<const QueryItem> query = {});
