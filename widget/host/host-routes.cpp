#include "widget/host/host-routes.h"

#include <nlohmann/json.hpp>

#include "widget/host/host-guard.h"

namespace {

[[nodiscard]] bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

struct HeaderLookup {
    std::optional<std::string_view> value;  // when the header came exactly once
    bool repeated = false;
};

HeaderLookup header(const HostRequest& request, std::string_view name) {
    HeaderLookup found;
    for (const auto& [key, value] : request.headers) {
        if (!equalsIgnoringCase(key, name)) continue;
        if (found.value || found.repeated) {
            found.value.reset();
            found.repeated = true;
        } else {
            found.value = value;
        }
    }
    return found;
}

HostAnswer refusal(int status, std::string_view why) {
    return HostAnswer{status, "text/plain; charset=utf-8", std::string{why} + "\n", {}, std::nullopt};
}

HostAnswer htmlPage(std::string html, const std::string& nonce) {
    return HostAnswer{200,
                      "text/html; charset=utf-8",
                      std::move(html),
                      {{"Content-Security-Policy", contentSecurityPolicy(nonce)}},
                      std::nullopt};
}

[[nodiscard]] std::optional<std::size_t> widgetIndex(const PageServerRoutes& routes, std::string_view name) {
    for (std::size_t i = 0; i < routes.widgetNames.size(); ++i)
        if (routes.widgetNames[i] == name) return i;
    return std::nullopt;
}

// The value of "since" in the query, when it is a plain decimal number; 0 otherwise.
std::uint64_t sinceVersion(std::string_view query) {
    while (!query.empty()) {
        auto item = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), item.size() + 1));
        if (item.rfind("since=", 0) != 0) continue;
        std::uint64_t value = 0;
        for (char c : item.substr(6)) {
            if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return 0;
            value = value * 10 + std::uint64_t(c - '0');
        }
        return value;
    }
    return 0;
}

HostAnswer openStream(HostSite& site, std::size_t index, std::string_view query) {
    if (site.streams.fetch_add(1) >= site.maxStreams) {
        site.streams.fetch_sub(1);
        return refusal(503, "too many pages open");
    }
    HostAnswer answer{200, "text/event-stream", {}, {}, StreamStart{index, sinceVersion(query)}};
    return answer;
}

HostAnswer togglePost(HostSite& site, const HostRequest& request) {
    auto origin = header(request, "Origin");
    auto token = header(request, "X-Quelt-Token");
    if (origin.repeated || !isAllowedOriginHeader(origin.value.value_or(""), site.port))
        return refusal(403, "forbidden");
    if (!token.value || !secretsEqual(*token.value, site.context.secret)) return refusal(403, "forbidden");
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body["widget"].is_string() || !body["version"].is_number_unsigned() ||
        !body["toggle"].is_number_unsigned())
        return refusal(403, "forbidden");
    auto index = widgetIndex(site.routes, body["widget"].get<std::string>());
    if (!index) return refusal(403, "forbidden");
    auto claimed =
        claimToggle(*site.board, *index, body["version"].get<std::uint64_t>(), body["toggle"].get<std::size_t>());
    if (claimed.claim == ToggleClaim::unknownToggle) return refusal(403, "forbidden");
    if (claimed.claim == ToggleClaim::accepted) site.routes.runToggle(*index, *claimed.intent);
    return HostAnswer{202, "application/json", "{\"accepted\":true}", {}, std::nullopt};
}

HostAnswer route(HostSite& site, const HostRequest& request) {
    std::string_view path = request.path;
    bool get = request.method == "GET" || request.method == "HEAD";
    if (path == "/toggle") return request.method == "POST" ? togglePost(site, request) : refusal(405, "not allowed");
    if (path == "/")
        return get ? htmlPage(site.routes.galleryPage(site.context), site.context.nonce) : refusal(405, "not allowed");
    for (std::string_view prefix : {"/widget/", "/events/"}) {
        if (path.rfind(prefix, 0) != 0) continue;
        if (!get) return refusal(405, "not allowed");
        auto index = widgetIndex(site.routes, path.substr(prefix.size()));
        if (!index) return refusal(404, "no such widget");
        if (prefix == "/events/") return openStream(site, *index, request.query);
        return htmlPage(site.routes.widgetPage(*index, currentFrame(*site.board, *index), site.context),
                        site.context.nonce);
    }
    return refusal(404, "not found");
}

}  // namespace

HostAnswer answerRequest(HostSite& site, const HostRequest& request) {
    auto host = header(request, "Host");
    // A second Host, or one with a byte no host name has, is a malformed request, not a foreign one.
    if (host.repeated || (host.value && host.value->find('\0') != std::string_view::npos))
        return refusal(400, "bad request");
    if (!host.value || !isAllowedHostHeader(*host.value, site.port)) return refusal(421, "wrong host");
    auto answer = route(site, request);
    answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
    answer.headers.emplace_back("Referrer-Policy", "no-referrer");
    answer.headers.emplace_back("Cache-Control", "no-store");
    answer.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
    return answer;
}

void endStream(HostSite& site) { site.streams.fetch_sub(1); }

std::string streamEventText(const WidgetFrame& frame) {
    nlohmann::json payload{{"version", frame.version}, {"html", frame.html}};
    return "event: widget\ndata: " + payload.dump() + "\n\n";
}
