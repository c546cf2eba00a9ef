#pragma once
// What keeps other web pages and other users out of the host: the loopback Host check against DNS
// rebinding, the per-host secret that toggle posts carry, and the security headers of every page.

#include <optional>
#include <string>
#include <string_view>

// A fresh random secret (hex) from the kernel's generator; made once per host.
[[nodiscard]] std::string makeHostSecret();

// True when the request's Host names this host: "127.0.0.1:<port>", "localhost:<port>" or
// "[::1]:<port>" (the host holds both loopback addresses at its port).
[[nodiscard]] bool isAllowedHostHeader(std::string_view host, int port);

// True when an Origin header, if the browser sent one, is this host's own origin.
[[nodiscard]] bool isAllowedOriginHeader(std::string_view origin, int port);

// True for a Sec-Fetch-Site the host answers: absent (not a browser, or an older one), "none" (the
// user opened the address) or "same-origin" (the host's own pages). "same-site" is refused: on the
// loopback it names every other port's pages.
[[nodiscard]] bool isAllowedFetchSite(std::optional<std::string_view> value);

// Compares in time independent of where the texts differ.
[[nodiscard]] bool secretsEqual(std::string_view given, std::string_view expected);
