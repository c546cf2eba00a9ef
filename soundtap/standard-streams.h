#pragma once
// Guarding the three standard descriptors.

#include <expected>
#include <string>

// A standard descriptor the parent left closed is opened read-only on /dev/null, so that no
// connection opened later takes its number: standard input then ends at once, and writes to
// standard output or error fail as they would on a closed descriptor. The failing call and the
// system's words when that cannot be done.
[[nodiscard]] std::expected<void, std::string> reserveStandardStreams();
