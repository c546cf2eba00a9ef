/*
 * Turns one request into a status and a body, without any I/O of its own. handleRequest splits the
 * target, sends control paths to their own token check, and takes other requests through cookie,
 * route and planned failure before serve reads or changes the store. plannedLatencyMs repeats the
 * splitting and routing so that the caller can wait first, and both look up the fault table under
 * the key from faultKeyOf. Nothing here locks, so the caller must keep DemoState to one thread
 * during a call; the server holds its mutex for that.
 */
#include "tools/demo-backend/demo-routes.h"

#include <algorithm>
#include <charconv>
#include <expected>

#include "common/ascii-text.h"
#include "tools/demo-backend/demo-secret.h"
#include "tools/demo-backend/demo-wire.h"
#include "tools/demo-backend/request-target.h"

namespace {

constexpr std::string_view cardsPrefix = "/api/cards/";
constexpr std::string_view controlPrefix = "/_control/";
constexpr size_t defaultLimit = 50;
constexpr size_t maxLimit = 1000;

enum class DemoRoute { workspaces, tasks, timer, complete };

struct RouteMatch {
    DemoRoute route;
    std::string cardId;  // for complete
};

DemoResponse dataResponse(WireJson payload) {
    return DemoResponse{200, dumpJson(WireJson{{"data", std::move(payload)}})};
}

DemoResponse errorResponse(int status, std::string_view message) {
    // The status may come from the fault table, so it can be one that allows no body; the server
    // then sets no content type either.
    if (status == 204 || status == 304) return DemoResponse{status, {}};
    return DemoResponse{status, dumpJson(WireJson{{"error", message}})};
}

[[nodiscard]] bool isRead(std::string_view method) { return method == "GET" || method == "HEAD"; }

// The route for a method and decoded path, or the status for a path or method that has none.
[[nodiscard]] std::expected<RouteMatch, int> routeOf(std::string_view method, const std::string& path) {
    auto readOnly = [&](DemoRoute route) -> std::expected<RouteMatch, int> {
        if (isRead(method)) return RouteMatch{route, {}};
        return std::unexpected(405);
    };
    if (path == "/api/workspaces") return readOnly(DemoRoute::workspaces);
    if (path == "/api/users/me/timer") return readOnly(DemoRoute::timer);
    // Has to come before the prefix test below, which also matches this path. Other methods fall
    // through to it: DELETE gets 405, and PATCH is taken as completing a card whose id is "my".
    if (path == "/api/cards/my" && isRead(method)) return RouteMatch{DemoRoute::tasks, {}};
    // "/api/cards/" with nothing after it ends as 404. Whatever follows the prefix is the id,
    // further slashes included.
    if (path.starts_with(cardsPrefix) && path.size() > cardsPrefix.size()) {
        if (method == "PATCH") return RouteMatch{DemoRoute::complete, path.substr(cardsPrefix.size())};
        return std::unexpected(405);
    }
    return std::unexpected(404);
}

// Only the tasks key carries a workspace, so faults can differ between workspaces there. A missing
// workspaceId becomes an empty string, because this lookup runs before myTasks has rejected such a
// request.
FaultKey faultKeyOf(const RouteMatch& match, const RequestTarget& target) {
    switch (match.route) {
    case DemoRoute::workspaces:
        return FaultKey{"workspaces", {}};
    case DemoRoute::tasks:
        return FaultKey{"tasks", queryValue(target.query, "workspaceId").value_or("")};
    case DemoRoute::timer:
        return FaultKey{"timer", {}};
    case DemoRoute::complete:
        return FaultKey{"complete", {}};
    }
    return FaultKey{};
}

// The whole Cookie header must equal the expected text, so a second cookie in the same header, or
// a second Cookie header, means no session.
[[nodiscard]] bool hasSessionCookie(const DemoState& state, const DemoRequest& request) {
    std::vector<std::string> cookies = headerValues(request, "Cookie");
    return cookies.size() == 1 && sameSecret(cookies.front(), state.cookie);
}

[[nodiscard]] std::optional<size_t> parseLimit(const std::optional<std::string>& text) {
    if (!text) return defaultLimit;
    size_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The text must be used up to its end: "10x" stops early and is refused, as are "", "-5", "0"
    // and "1001". A number too big for size_t sets the error. Values out of range are refused, not
    // clamped.
    if (error != std::errc{} || end != text->data() + text->size() || value < 1 || value > maxLimit) {
        return std::nullopt;
    }
    return value;
}

// Parameters are checked before the workspace is looked up, so a bad limit gives 400 even when the
// workspace does not exist. The workspace pointer leads into state.store and is used only within
// this call.
DemoResponse myTasks(const DemoState& state, const RequestTarget& target) {
    std::optional<std::string> workspaceId = queryValue(target.query, "workspaceId");
    if (!workspaceId || workspaceId->empty()) return errorResponse(400, "нужен параметр workspaceId");
    std::optional<size_t> limit = parseLimit(queryValue(target.query, "limit"));
    if (!limit) return errorResponse(400, "неверный параметр limit");
    const DemoWorkspace* workspace = findWorkspace(state.store, *workspaceId);
    if (!workspace) return errorResponse(404, "пространство не найдено");
    return dataResponse(myTasksJson(myOpenCards(*workspace, *limit)));
}

[[nodiscard]] bool sendsJson(const DemoRequest& request) {
    std::vector<std::string> types = headerValues(request, "Content-Type");
    if (types.size() != 1) return false;
    std::string_view type = types.front();
    // Drops parameters: "application/json ; charset=utf-8" becomes "application/json " and the
    // loop below trims the space. Without a semicolon, find returns npos and the whole value
    // stays.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    return asciiEqualsIgnoringCase(type, "application/json");
}

DemoResponse complete(DemoState& state, const DemoRequest& request, const std::string& cardId) {
    if (!sendsJson(request)) return errorResponse(415, "тело запроса должно быть JSON");
    // The last argument turns exceptions off, so malformed JSON comes back as a discarded value
    // and is answered with 400.
    WireJson body = WireJson::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return errorResponse(400, "тело запроса должно быть объектом JSON");
    auto columnId = body.find("columnId");
    if (columnId == body.end() || !columnId->is_string()) return errorResponse(400, "нужна строка columnId");
    switch (completeCard(state.store, cardId, columnId->get<std::string>())) {
    case CompleteOutcome::unknownCard:
        return errorResponse(404, "карточка не найдена");
    case CompleteOutcome::notTheDoneColumn:
        return errorResponse(400, "это не колонка готовых задач доски этой карточки");
    case CompleteOutcome::completed:
        break;
    }
    // The lookup can be dereferenced because completeCard has just found this card. It runs after
    // the move, so the answer shows the card as now stored.
    return dataResponse(taskJson(*findCard(state.store, cardId)));
}

// Requires a controlToken to be set and a path that starts with controlPrefix; handleRequest
// checks both before calling.
DemoResponse control(DemoState& state, const DemoRequest& request, const std::string& path) {
    std::vector<std::string> tokens = headerValues(request, "x-control-token");
    if (tokens.size() != 1 || !sameSecret(tokens.front(), *state.controlToken)) {
        return errorResponse(403, "неверный ключ управления");
    }
    std::string_view action = std::string_view(path).substr(controlPrefix.size());
    if (action == "faults" && isRead(request.method)) return dataResponse(faultsToJson(state.faults));
    if (action == "faults" && request.method == "PUT") {
        WireJson body = WireJson::parse(request.body, nullptr, false);
        auto faults = faultsFromJson(body);
        if (!faults) return errorResponse(400, faults.error());
        // Replaced only after the body has been converted, so a refused table leaves the current
        // faults in force.
        state.faults = std::move(*faults);
        return dataResponse(faultsToJson(state.faults));
    }
    if (action == "stats" && isRead(request.method)) {
        // Through the server these counts include the stats request itself, which is counted
        // before it is handled.
        return dataResponse(WireJson{{"requestsInFlight", state.requestsInFlight},
                                     {"peakRequestsInFlight", state.peakRequestsInFlight}});
    }
    if (action == "reset" && request.method == "POST") {
        // Copied, not moved, so that reset can be repeated. Faults, cookie and counters stay as
        // they are, and the dates are those the store was first built with.
        state.store = state.initialStore;
        return dataResponse(WireJson{{"cards", countCards(state.store)}});
    }
    // Tells a known action with the wrong method (405) from an unknown one (404); both share the
    // message.
    bool known = action == "faults" || action == "reset" || action == "stats";
    return errorResponse(known ? 405 : 404, "нет такого действия");
}

DemoResponse serve(DemoState& state, const DemoRequest& request, const RouteMatch& match, const RequestTarget& target,
                   DemoTime now) {
    switch (match.route) {
    case DemoRoute::workspaces:
        return dataResponse(workspacesJson(state.store));
    case DemoRoute::tasks:
        return myTasks(state, target);
    case DemoRoute::timer:
        return dataResponse(timerJson(state.store, now));
    case DemoRoute::complete:
        return complete(state, request, match.cardId);
    }
    return errorResponse(404, "нет такого адреса");
}

}  // namespace

DemoState makeDemoState(DemoStore store, FaultTable faults, std::string cookie,
                        std::optional<std::string> controlToken) {
    // The copy must be taken before store is moved from below. The in-flight counters are left to
    // their default of zero.
    DemoStore initial = store;
    return DemoState{std::move(store), std::move(initial), std::move(faults), std::move(cookie),
                     std::move(controlToken)};
}

// Returns repeated headers separately, which lets callers here insist on exactly one.
std::vector<std::string> headerValues(const DemoRequest& request, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [headerName, value] : request.headers) {
        if (asciiEqualsIgnoringCase(headerName, name)) values.push_back(value);
    }
    return values;
}

// Gives 0 when the target cannot be split or has no route. Control paths are not known to routeOf,
// so they are never delayed.
int plannedLatencyMs(const DemoState& state, const DemoRequest& request) {
    std::optional<RequestTarget> target = splitTarget(request.target);
    if (!target) return 0;
    auto match = routeOf(request.method, target->path);
    if (!match) return 0;
    return latencyFor(state.faults, faultKeyOf(*match, *target));
}

DemoResponse handleRequest(DemoState& state, const DemoRequest& request, DemoTime now) {
    std::optional<RequestTarget> target = splitTarget(request.target);
    if (!target) return errorResponse(400, "неверный адрес запроса");
    // Stands before the cookie check because control has its own token. With no controlToken set,
    // these paths need the cookie like others and then end as 404.
    if (state.controlToken && target->path.starts_with(controlPrefix)) return control(state, request, target->path);
    if (!hasSessionCookie(state, request)) return errorResponse(401, "требуется вход");
    auto match = routeOf(request.method, target->path);
    if (!match) {
        return errorResponse(match.error(), match.error() == 405 ? "метод не поддерживается" : "нет такого адреса");
    }
    // Comes before serve, so a planned failure leaves the store unchanged. The table is read
    // afresh here, so faults replaced during the latency wait already apply.
    if (std::optional<int> status = failStatusFor(state.faults, faultKeyOf(*match, *target))) {
        return errorResponse(*status, "сбой, заданный для проверки");
    }
    return serve(state, request, *match, *target, now);
}
