#include "widget/host/host-routes.h"

#include <nlohmann/json.hpp>

#include "widget/host/host-guard.h"
#include "widget/host/widget-pages.h"
#include "widget/presentation/toolkit/html-renderer.h"
#include "common/ascii-text.h"

namespace {

struct HeaderLookup {
    std::optional<std::string_view> value;  // when the header came exactly once
    bool repeated = false;
};

HeaderLookup header(const HostRequest& request, std::string_view name) {
    HeaderLookup found;
    for (const auto& [key, value] : request.headers) {
        if (!asciiEqualsIgnoringCase(key, name)) continue;
        if (found.value || found.repeated) {
            found.value.reset();
            found.repeated = true;
        } else {
            found.value = value;
        }
    }
    return found;
}

// A page under a policy that lets in only its own scripts and styles, by a nonce of its own.
template <typename Draw>
HostAnswer htmlPage(HostSite& site, Draw draw) {
    if (!site.nonces) return plainRefusal(500, "no nonces");
    PageContext context{nextNonce(*site.nonces), site.secret, site.run};
    auto html = draw(context);
    return HostAnswer{200,
                      "text/html; charset=utf-8",
                      std::move(html),
                      {{"Content-Security-Policy",
                        ui::strictContentSecurityPolicy(context.nonce, {.connectToSelf = true, .framedBySelf = true})}},
                      std::nullopt};
}

HostAnswer withSecurityHeaders(HostAnswer answer) {
    answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
    answer.headers.emplace_back("Referrer-Policy", "no-referrer");
    answer.headers.emplace_back("Cache-Control", "no-store");
    answer.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
    return answer;
}

[[nodiscard]] std::optional<std::size_t> widgetIndex(const PageServerRoutes& routes, std::string_view name) {
    for (std::size_t i = 0; i < routes.widgetNames.size(); ++i)
        if (routes.widgetNames[i] == name) return i;
    return std::nullopt;
}

// The value of `name` in the query, as it came.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto item = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), item.size() + 1));
        if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == '=')
            return item.substr(name.size() + 1);
    }
    return std::nullopt;
}

// The value of "since" in the query, when it is a plain decimal number; 0 otherwise.
std::uint64_t sinceVersion(std::string_view query) {
    std::uint64_t value = 0;
    for (char c : queryValue(query, "since").value_or("")) {
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return 0;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value;
}

HostAnswer openStream(HostSite& site, std::size_t index, std::string_view query) {
    if (site.streams >= site.maxStreams) return plainRefusal(503, "too many pages open");
    ++site.streams;
    // Versions count from the start of a run: one seen in another run says nothing here.
    bool sameRun = queryValue(query, "run") == std::optional<std::string_view>{site.run};
    StreamStart start{index, sameRun ? sinceVersion(query) : 0, !sameRun};
    return HostAnswer{200, "text/event-stream", {}, {}, start};
}

HostAnswer togglePost(HostSite& site, const HostRequest& request) {
    auto origin = header(request, "Origin");
    auto token = header(request, "X-Quelt-Token");
    if (origin.repeated || !isAllowedOriginHeader(origin.value.value_or(""), site.port))
        return plainRefusal(403, "forbidden");
    if (!token.value || !secretsEqual(*token.value, site.secret)) return plainRefusal(403, "forbidden");
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body["widget"].is_string() || !body["version"].is_number_unsigned() ||
        !body["toggle"].is_number_unsigned())
        return plainRefusal(403, "forbidden");
    auto index = widgetIndex(site.routes, body["widget"].get<std::string>());
    if (!index) return plainRefusal(403, "forbidden");
    auto claimed =
        claimToggle(*site.board, *index, body["version"].get<std::uint64_t>(), body["toggle"].get<std::size_t>());
    if (claimed.claim == ToggleClaim::unknownToggle) return plainRefusal(403, "forbidden");
    if (claimed.claim == ToggleClaim::accepted) site.routes.runToggle(*index, *claimed.intent);
    return HostAnswer{202, "application/json", "{\"accepted\":true}", {}, std::nullopt};
}

// A top-level navigation from another site (a link followed, a `file://` document, a local
// development page): the person gets a page, the page's author gets nothing (another origin cannot
// read it), and the host does nothing for it.
[[nodiscard]] bool isNavigation(const HostRequest& request) {
    auto mode = header(request, "Sec-Fetch-Mode");
    auto destination = header(request, "Sec-Fetch-Dest");
    return (request.method == "GET" || request.method == "HEAD") && mode.value == "navigate" &&
           destination.value == "document";
}

HostAnswer linkedPage(HostSite& site, const HostRequest& request) {
    std::string_view path = request.path;
    std::string target = "/";
    if (path.starts_with("/widget/") && widgetIndex(site.routes, path.substr(8))) target = std::string{path};
    return htmlPage(
        site, [&](const PageContext& context) { return linkedPageHtml(pageServerUrl(site.port), target, context); });
}

HostAnswer route(HostSite& site, const HostRequest& request) {
    std::string_view path = request.path;
    bool get = request.method == "GET" || request.method == "HEAD";
    if (path == "/toggle")
        return request.method == "POST" ? togglePost(site, request) : plainRefusal(405, "not allowed");
    if (path == "/") {
        if (!get) return plainRefusal(405, "not allowed");
        HostAnswer waiting;
        waiting.gallery = true;
        return waiting;
    }
    for (std::string_view prefix : {"/widget/", "/events/"}) {
        if (path.rfind(prefix, 0) != 0) continue;
        if (!get) return plainRefusal(405, "not allowed");
        auto index = widgetIndex(site.routes, path.substr(prefix.size()));
        if (!index) return plainRefusal(404, "no such widget");
        if (prefix == "/events/") return openStream(site, *index, request.query);
        return htmlPage(site, [&](const PageContext& context) {
            return site.routes.widgetPage(*index, currentFrame(*site.board, *index), context);
        });
    }
    return plainRefusal(404, "not found");
}

}  // namespace

HostAnswer answerRequest(HostSite& site, const HostRequest& request) {
    auto host = header(request, "Host");
    // A second Host, or one with a byte no host name has, is a malformed request, not a foreign one.
    if (host.repeated || (host.value && host.value->find('\0') != std::string_view::npos))
        return plainRefusal(400, "bad request");
    if (!host.value || !isAllowedHostHeader(*host.value, site.port)) return plainRefusal(421, "wrong host");
    // A request that a page of another site made (on the loopback, every other port is another
    // origin, and "same-site" names one) gets nothing and costs nothing.
    auto fetchSite = header(request, "Sec-Fetch-Site");
    if (fetchSite.repeated || !isAllowedFetchSite(fetchSite.value))
        return withSecurityHeaders(isNavigation(request) ? linkedPage(site, request) : plainRefusal(403, "forbidden"));
    return withSecurityHeaders(route(site, request));
}

HostAnswer galleryAnswer(HostSite& site) {
    return withSecurityHeaders(
        htmlPage(site, [&](const PageContext& context) { return site.routes.galleryPage(context); }));
}

void endStream(HostSite& site) { --site.streams; }

std::string streamEventText(const WidgetFrame& frame, const HostSite* introduce) {
    nlohmann::json payload{{"version", frame.version}, {"html", frame.html}};
    if (introduce) {
        payload["run"] = introduce->run;
        payload["token"] = introduce->secret;
    }
    return "event: widget\ndata: " + payload.dump() + "\n\n";
}

HostAnswer plainRefusal(int status, std::string_view why) {
    return HostAnswer{status, "text/plain; charset=utf-8", std::string{why} + "\n", {}, std::nullopt};
}
