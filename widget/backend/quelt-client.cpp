#include "widget/backend/quelt-client.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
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
    if (!result) return failure(QueltError::unavailable, std::move(result.error().cause));
    auto what = request.method + " " + request.url + ": ";
    if (result->status == 401) return failure(QueltError::signedOut, what + "HTTP 401: the session is not accepted");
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
    if (!url) return unbuildable(path);
    auto request = makeRequest(client, *url, std::move(body));
    return interpret<Payload>(request, performTransfer(request, std::move(stop)));
}

// The per-workspace requests of one myTasks call. Completions arrive on the engine's thread and
// are only queued here; the calling thread decodes them in the order they arrived.
struct WorkspaceFetch {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<std::size_t, HttpResult>> results;  // at most maxRefreshBytes of bodies

    void deliver(std::size_t index, HttpResult result) {
        {
            std::lock_guard lock{mutex};
            results.emplace_back(index, std::move(result));
        }
        arrived.notify_one();
    }

    std::pair<std::size_t, HttpResult> next() {
        std::unique_lock lock{mutex};
        arrived.wait(lock, [this] { return !results.empty(); });
        auto front = std::move(results.front());
        results.pop_front();
        return front;
    }
};

// A workspace listed twice is still one workspace: its tasks are fetched and shown once, at the
// place of its first listing.
void dropRepeatedWorkspaces(std::vector<WorkspaceDto>& workspaces) {
    std::set<std::string> seen;
    std::erase_if(workspaces, [&seen](const WorkspaceDto& workspace) { return !seen.insert(workspace.id).second; });
}

}  // namespace

QueltResult<std::vector<WidgetTask>> QueltClient::myTasks(std::stop_token stop) const {
    auto workspaces =
        send<std::vector<WorkspaceDto>>(*this, requestUrl(session.origin, workspacesPath), workspacesPath, stop);
    if (!workspaces) return std::unexpected(std::move(workspaces.error()));
    if (workspaces->empty()) return std::vector<WidgetTask>{};
    dropRepeatedWorkspaces(*workspaces);
    std::size_t count = workspaces->size();
    if (count > maxWorkspaces)
        return failure(QueltError::unavailable, "the backend lists " + std::to_string(count) +
                                                    " workspaces, more than the " + std::to_string(maxWorkspaces) +
                                                    " one refresh takes");

    std::string limit = std::to_string(tasksPerWorkspace);
    std::vector<HttpRequest> requests;
    requests.reserve(count);
    for (const auto& workspace : *workspaces) {
        QueryItem query[] = {{"workspaceId", workspace.id}, {"limit", limit}};
        auto url = requestUrl(session.origin, myCardsPath, query);
        if (!url) return unbuildable(myCardsPath);  // before anything is sent
        requests.push_back(makeRequest(*this, std::move(*url)));
    }

    // The engine holds the requests that wait for a connection as bare requests, so all are handed
    // over at once.
    auto fetch = std::make_shared<WorkspaceFetch>();
    std::vector<TransferId> transfers(count);
    for (std::size_t i = 0; i < count; ++i)
        transfers[i] =
            startTransfer(requests[i], [fetch, i](HttpResult result) { fetch->deliver(i, std::move(result)); });
    auto cancelAll = [&transfers] {
        for (auto id : transfers) cancelTransfer(id);
    };
    std::stop_callback onStop{stop, cancelAll};

    std::vector<std::vector<WidgetTask>> lists(count);
    std::optional<QueltFailure> failed;
    std::size_t taken = 0;
    for (std::size_t received = 0; received < count; ++received) {
        auto [index, result] = fetch->next();
        if (failed) continue;  // cancelled or late: discarded
        auto tasks = interpret<MyTasksDto>(requests[index], std::move(result));
        if (tasks && (taken += tasks->items.size()) > maxTasks)
            tasks = failure(QueltError::unavailable, "the backend sends more than " + std::to_string(maxTasks) +
                                                         " tasks, more than one refresh takes");
        if (!tasks) {
            failed = std::move(tasks.error());
            cancelAll();
            continue;
        }
        lists[index] = tasksFromDto(std::move(*tasks), (*workspaces)[index].id);
    }
    if (failed) return std::unexpected(std::move(*failed));
    return mergeByDue(std::move(lists));
}

QueltResult<std::optional<WidgetTimer>> QueltClient::runningTimer(std::stop_token stop) const {
    auto state = send<MyTimerDto>(*this, requestUrl(session.origin, timerPath), timerPath, std::move(stop));
    if (!state) return std::unexpected(std::move(state.error()));
    return timerFromDto(*state, instantNow());
}

QueltResult<void> QueltClient::complete(std::string_view taskId, std::string_view columnId,
                                        std::stop_token stop) const {
    std::string body = "{\"columnId\":";
    if (!appendExactJsonString(body, columnId))
        return failure(QueltError::unavailable, "the column id is not valid UTF-8: nothing was sent");
    body += '}';
    auto path = std::string{cardsPath} + percentEncodePathSegment(taskId);
    auto answer = send<IgnoredDto>(*this, requestUrl(session.origin, path), path, std::move(stop), std::move(body));
    if (!answer) return std::unexpected(std::move(answer.error()));
    return {};
}
