#pragma once
// The two ways a backend operation fails, and the result type that carries them.

#include <expected>
#include <string_view>

enum class QueltError {
    signedOut,    // no usable session, or HTTP 401
    unavailable,  // everything else
};

template <class T>
using QueltResult = std::expected<T, QueltError>;

[[nodiscard]] constexpr std::string_view queltErrorName(QueltError error) {
    return error == QueltError::signedOut ? "signedOut" : "unavailable";
}
