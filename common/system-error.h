#pragma once
// The text of a failed system call, the way every message of the tree says it: what failed, then
// the system's own words for why ("open /x/y: No such file or directory").

#include <cerrno>
#include <string>
#include <string_view>

// `what` is the call and what it was called on; `error` an errno value (by default the current one).
[[nodiscard]] std::string systemErrorText(std::string_view what, int error = errno);
