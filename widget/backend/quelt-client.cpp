/*
 * Builds a request for each backend operation, runs it through the HTTP engine and turns the
 * answer into a typed payload or a failure with its cause. Single blocking requests go through
 * send; the task lists and the timer run in a TransferGroup and meet interpret once their answer
 * is taken out of it. myTasks works in two rounds, because the workspace ids of the first answer
 * become the queries of the second.
 */
#include "widget/backend/quelt-client.h"

#include <memory>
#include <set>

#include "common/json-text.h"
#include "widget/backend/http-engine.h"
#include "widget/backend/request-url.h"
#include "widget/backend/wire-conversion.h"
#include "widget/backend/wire-records.h"

namespace {

constexpr std::string_view workspacesPath = "/api/workspaces";
constexpr std::string_view myCardsPath = "/api/cards/my";
constexpr std::string_view timerPath = "/api/users/me/timer";
constexpr std::string_view cardsPath = "/api/cards/";

HttpRequest makeRequest(const QueltClient& client, std::string url, std::optional<std::string> body = {}) {
    const auto& session = client.session;
    HttpRequest request;
    request.watch = client.watch;
    request.url = std::move(url);
    request.maxBytes = maxAnswerBytes;
    request.cookie = session.cookie;
    // Another origin gets no cookie, so nothing it answers can be the user's data.
    request.stayOnOrigin = true;
    request.headers = {"Accept: application/json", "x-client-hidden: 1"};
    // A body makes the request a PATCH; without one the method stays at HttpRequest's default.
    if (body) {
        request.method = "PATCH";
        request.headers.push_back("Content-Type: application/json");
        request.body = std::move(body);
    }
    return request;
}

// The answer to `request` as its payload, or the failure with its cause.
template <class Payload>
[[nodiscard]] QueltResult<Payload> interpret(const HttpRequest& request, HttpResult&& result) {
    // The checks go from the outside in: no answer at all, then the status, then the body, so the
    // body of an error status is never decoded. A transfer failure keeps its own cause, while the
    // later ones start with the method and URL.
    if (!result) return failure(QueltError::unavailable, std::move(result.error().cause));
    auto what = request.method + " " + request.url + ": ";
    if (result->status == 401) return failure(QueltError::signedOut, what + "HTTP 401: the session is not accepted");
    // A redirect status that gets this far fails too: 304 lies outside 200 to 299, while 204
    // passes and must then still decode.
    if (result->status < 200 || result->status > 299)
        return failure(QueltError::unavailable, what + "HTTP " + std::to_string(result->status));
    auto payload = decodeEnvelope<Payload>(result->body);
    if (!payload) return failure(QueltError::unavailable, what + "the answer does not decode: " + payload.error());
    return std::move(*payload);
}

[[nodiscard]] std::unexpected<QueltFailure> unbuildable(std::string_view path) {
    return failure(QueltError::unavailable, "no valid request URL for " + std::string{path} + ": nothing was sent");
}

template <class Payload>
[[nodiscard]] QueltResult<Payload> send(const QueltClient& client, const std::optional<std::string>& url,
                                        std::string_view path, std::stop_token stop,
                                        std::optional<std::string> body = {}) {
    // The path serves only the failure text; the transfer itself uses the URL.
    if (!url) return unbuildable(path);
    auto request = makeRequest(client, *url, std::move(body));
    return interpret<Payload>(request, performTransfer(client.engine, request, std::move(stop)));
}

// A workspace listed twice is still one workspace: its tasks are fetched and shown once, at the
// place of its first listing.
void dropRepeatedWorkspaces(std::vector<WorkspaceDto>& workspaces) {
    // The predicate holds the set by reference, so copies of it made inside the algorithm share
    // one memory of ids. insert reports false for an id already known, which erases the entry: ids
    // a, b, a leave a, b.
    std::set<std::string> seen;
    std::erase_if(workspaces, [&seen](const WorkspaceDto& workspace) { return !seen.insert(workspace.id).second; });
}

}  // namespace

QueltResult<std::vector<WidgetTask>> QueltClient::myTasks(std::stop_token stop) const {
    auto workspaces =
        send<std::vector<WorkspaceDto>>(*this, requestUrl(session.origin, workspacesPath), workspacesPath, stop);
    if (!workspaces) return std::unexpected(std::move(workspaces.error()));
    if (workspaces->empty()) return std::vector<WidgetTask>{};
    // Repeats go before the count is checked, so 201 entries with one id repeated are still within
    // the limit of 200.
    dropRepeatedWorkspaces(*workspaces);
    std::size_t count = workspaces->size();
    if (count > maxWorkspaces)
        return failure(QueltError::unavailable, "the backend lists " + std::to_string(count) +
                                                    " workspaces, more than the " + std::to_string(maxWorkspaces) +
                                                    " one refresh takes");

    std::string limit = std::to_string(tasksPerWorkspace);
    // The index that comes back with an answer is used on requests, lists and workspaces alike.
    // The three must therefore keep one order, and the group below must be given these requests
    // and no others.
    std::vector<HttpRequest> requests;
    requests.reserve(count);
    for (const auto& workspace : *workspaces) {
        // The items are views into workspace.id and limit, so both strings must outlive the
        // requestUrl call; that is why limit is a named string outside the loop.
        QueryItem query[] = {{"workspaceId", workspace.id}, {"limit", limit}};
        auto url = requestUrl(session.origin, myCardsPath, query);
        if (!url) return unbuildable(myCardsPath);  // before anything is sent
        requests.push_back(makeRequest(*this, std::move(*url)));
    }

    // The engine holds the requests that wait for a connection as bare requests, so all are handed
    // over at once.
    TransferGroup group{engine, stop};
    for (const auto& request : requests) group.start(request);

    // Each list goes into its workspace's slot, so the merge gets the lists in workspace order
    // whatever order the answers arrive in.
    std::vector<std::vector<WidgetTask>> lists(count);
    std::optional<QueltFailure> failed;
    std::size_t taken = 0;
    while (auto answer = group.next()) {
        auto& [index, result] = *answer;
        if (failed) continue;  // cancelled or late: discarded
        auto tasks = interpret<MyTasksDto>(requests[index], std::move(result));
        // The running total is tested before a list is converted. With 9,990 tasks taken, a list
        // of 10 still fits the 10,000, while one of 11 becomes a failure and leaves through the
        // same branch as an answer that could not be read.
        if (tasks && (taken += tasks->items.size()) > maxTasks)
            tasks = failure(QueltError::unavailable, "the backend sends more than " + std::to_string(maxTasks) +
                                                         " tasks, more than one refresh takes");
        if (!tasks) {
            failed = std::move(tasks.error());
            // The loop goes on after this until the group has nothing left to hand out, and
            // `failed` keeps the first cause from being overwritten by those of the cancelled
            // requests.
            group.cancelAll();
            continue;
        }
        lists[index] = tasksFromDto(std::move(*tasks), (*workspaces)[index].id);
    }
    if (failed) return std::unexpected(std::move(*failed));
    return mergeByDue(std::move(lists));
}

QueltResult<std::optional<WidgetTimer>> QueltClient::runningTimer(std::stop_token stop) const {
    TransferGroup group{engine, std::move(stop)};
    startRunningTimer(group);
    auto answer = group.next();
    if (!answer) return unbuildable(timerPath);  // nothing was started
    return runningTimerFrom(std::move(answer->second));
}

void QueltClient::startRunningTimer(TransferGroup& group) const {
    if (auto url = requestUrl(session.origin, timerPath)) group.start(makeRequest(*this, std::move(*url)));
}

QueltResult<std::optional<WidgetTimer>> QueltClient::runningTimerFrom(HttpResult answer) const {
    // URL and request are built again only for the method and address that interpret puts in its
    // causes; nothing is sent here.
    auto url = requestUrl(session.origin, timerPath);
    if (!url) return unbuildable(timerPath);
    auto state = interpret<MyTimerDto>(makeRequest(*this, std::move(*url)), std::move(answer));
    if (!state) return std::unexpected(std::move(state.error()));
    // The local instant is read once the answer has decoded, so it is the moment of reading, not
    // of arrival. A caller should not let an answer lie before passing it in.
    return timerFromDto(*state, instantNow());
}

QueltResult<void> QueltClient::complete(std::string_view taskId, std::string_view columnId,
                                        std::stop_token stop) const {
    // The quotes around the id must come from appendExactJsonString, as none are added here:
    // column c1 gives {"columnId":"c1"}.
    std::string body = "{\"columnId\":";
    if (!appendExactJsonString(body, columnId))
        return failure(QueltError::unavailable, "the column id is not valid UTF-8: nothing was sent");
    body += '}';
    // Encoding keeps the id within one segment: task a/b is addressed as /api/cards/a%2Fb.
    auto path = std::string{cardsPath} + percentEncodePathSegment(taskId);
    auto answer = send<IgnoredDto>(*this, requestUrl(session.origin, path), path, std::move(stop), std::move(body));
    if (!answer) return std::unexpected(std::move(answer.error()));
    return {};
}
