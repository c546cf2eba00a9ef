#pragma once
// widget-session.json for the demo: the backend's origin and cookie, as the desktop shell writes it.

#include <expected>
#include <string>

// Writes {"origin":...,"cookie":...} to `path`: missing parent folders are made with mode 0700, the
// file gets mode 0600 and replaces any old one in one step. The error text never holds the cookie.
[[nodiscard]] std::expected<void, std::string> writeSessionFile(const std::string& path, const std::string& origin,
                                                                const std::string& cookie);
