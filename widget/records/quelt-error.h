#pragma once
// The two ways a backend operation fails, each with its cause, and the result type that carries
// them. The widget shows only the kind; the cause is for whoever reads standard error.

#include <expected>
#include <string>
#include <string_view>

enum class QueltError {
    signedOut,    // no usable session, or HTTP 401
    unavailable,  // everything else
};

struct QueltFailure {
    QueltError kind = QueltError::unavailable;
    // What failed, in the system's or library's words: "GET <url>: HTTP 503", a curl error, where
    // the answer did not decode, why the session file is unusable. Never the cookie.
    std::string cause;

    friend bool operator==(const QueltFailure&, const QueltFailure&) = default;
};

template <class T>
using QueltResult = std::expected<T, QueltFailure>;

[[nodiscard]] inline std::unexpected<QueltFailure> failure(QueltError kind, std::string cause) {
    return std::unexpected(QueltFailure{kind, std::move(cause)});
}

[[nodiscard]] constexpr std::string_view queltErrorName(QueltError error) {
    return error == QueltError::signedOut ? "signedOut" : "unavailable";
}
