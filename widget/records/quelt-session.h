#pragma once
// The signed-in user's backend credentials, as the desktop shell leaves them in
// widget-session.json. A session in hand has passed every check of loadSession.

#include <expected>
#include <string>
#include <string_view>

#include "widget/records/container.h"
#include "widget/records/url.h"

inline constexpr std::string_view sessionFileName = "widget-session.json";

struct QueltSession {
    Url origin;          // scheme, host, optional port: nothing else
    std::string cookie;  // the whole Cookie header value; never logged or printed

    friend bool operator==(const QueltSession&, const QueltSession&) = default;
};

// A bare origin: path empty or "/", no query (not even "?"), no user part, and either https with
// a non-empty host or http on exactly "localhost" or "127.0.0.1". The port is not looked at.
[[nodiscard]] bool isAllowedOrigin(const Url& url);

// A session, or why there is none (which is being signed out): no container, the file missing or
// unreadable (the system's words), not JSON (the parser's), a member missing, a refused origin, an
// unusable cookie. The cookie itself is never part of the reason.
using SessionResult = std::expected<QueltSession, std::string>;

// The session file's content checked as loadSession does: a JSON object with string members
// "origin" (a URL passing isAllowedOrigin) and "cookie" (not empty, no CR or LF).
[[nodiscard]] SessionResult decodeSession(std::string_view fileContent);

// widget-session.json from the container, or why it is absent or unusable.
[[nodiscard]] SessionResult loadSession(const ContainerFolder& container);
