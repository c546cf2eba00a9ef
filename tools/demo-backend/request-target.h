#pragma once
// The request target ("/api/cards/a%20b?x=1") split into a decoded path and decoded query items.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using QueryItems = std::vector<std::pair<std::string, std::string>>;

struct RequestTarget {
    std::string path;  // percent-decoded; "%2F" becomes "/"
    QueryItems query;  // in order; "+" stays "+", as RFC 3986 queries have it
};

// Absent when a "%" is not followed by two hexadecimal digits.
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view text);
[[nodiscard]] std::optional<RequestTarget> splitTarget(std::string_view target);

// The first value of `name`, absent when the query lacks it.
[[nodiscard]] std::optional<std::string> queryValue(const QueryItems& query, std::string_view name);
