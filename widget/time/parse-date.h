#pragma once
// The backend's timestamps: RFC 3339 date-times with a zone designator ("Z" or ±hh:mm), with a
// fraction of 1 to 9 digits or without one. The parser is a pure function: nothing is built per
// call or per process, and any thread may call it.

#include <optional>
#include <string_view>

#include "widget/time/instant.h"

[[nodiscard]] std::optional<Instant> parseDate(std::optional<std::string_view> text);
