#pragma once
// The signed-in user's backend credentials, as the desktop shell leaves them in
// widget-session.json. A session in hand has passed every check of loadSession.

#include <optional>
#include <string>
#include <string_view>

#include "widget/data/url.h"

inline constexpr std::string_view sessionFileName = "widget-session.json";

struct QueltSession {
    Url origin;          // scheme, host, optional port: nothing else
    std::string cookie;  // the whole Cookie header value; never logged or printed

    friend bool operator==(const QueltSession&, const QueltSession&) = default;
};

// A bare origin: path empty or "/", no query (not even "?"), no user part, and either https with
// a non-empty host or http on exactly "localhost" or "127.0.0.1". The port is not looked at.
[[nodiscard]] bool isAllowedOrigin(const Url& url);

// The session file's content checked as loadSession does: a JSON object with string members
// "origin" (a URL passing isAllowedOrigin) and "cookie" (not empty, no CR or LF).
[[nodiscard]] std::optional<QueltSession> decodeSession(std::string_view fileContent);

// widget-session.json from the container; absent when anything is missing or unusable.
[[nodiscard]] std::optional<QueltSession> loadSession();
