#pragma once
// The session cookie the backend accepts, and comparisons of secrets.

#include <optional>
#include <string>
#include <string_view>

// "quelt_session=" and 43 characters of base64url from 32 random bytes of the kernel; absent when
// the kernel gives no randomness.
[[nodiscard]] std::optional<std::string> makeSessionCookie();

// Equal texts, compared without stopping at the first difference.
[[nodiscard]] bool sameSecret(std::string_view given, std::string_view expected);

// Usable as a header value: not empty, no control characters (CR and LF included).
[[nodiscard]] bool isHeaderSafe(std::string_view text);
