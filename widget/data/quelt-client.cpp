/*
 * Turns each client operation into HTTP requests on the session's origin, and the answers into
 * widget values or a QueltError. Single-request operations go through send, which builds the
 * request, blocks in performTransfer and hands the answer to interpret. myTasks fetches the
 * workspace list that way, then starts one transfer per workspace and collects the answers through
 * a WorkspaceFetch queue. Decoding and merging stay on the calling thread, so that queue is what
 * it shares with the engine's thread.
 */
#include "widget/data/quelt-client.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "common/json-text.h"
#include "widget/data/http-engine.h"
#include "widget/data/request-url.h"
#include "widget/data/wire-conversion.h"
#include "widget/data/wire-records.h"

namespace {

constexpr std::string_view workspacesPath = "/api/workspaces";
constexpr std::string_view myCardsPath = "/api/cards/my";
constexpr std::string_view timerPath = "/api/users/me/timer";
constexpr std::string_view cardsPath = "/api/cards/";

// The presence of a body picks the method: with one the request becomes a JSON PATCH, without one
// it keeps HttpRequest's default method.
HttpRequest makeRequest(const QueltClient& client, std::string url, std::optional<std::string> body = {}) {
    const auto& session = client.session;
    HttpRequest request;
    request.watch = client.watch;
    request.url = std::move(url);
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

template <class Payload>
[[nodiscard]] QueltResult<Payload> interpret(HttpResult&& result) {
    // A failed transfer has no status to read, so it is sorted out first. The 401 test must come
    // before the range test, which would report it as unavailable.
    if (!result) return std::unexpected(QueltError::unavailable);
    if (result->status == 401) return std::unexpected(QueltError::signedOut);
    if (result->status < 200 || result->status > 299) return std::unexpected(QueltError::unavailable);
    auto payload = decodeEnvelope<Payload>(result->body);
    if (!payload) return std::unexpected(QueltError::unavailable);
    return std::move(*payload);
}

template <class Payload>
[[nodiscard]] QueltResult<Payload> send(const QueltClient& client, const std::optional<std::string>& url,
                                        std::stop_token stop, std::optional<std::string> body = {}) {
    if (!url) return std::unexpected(QueltError::unavailable);
    return interpret<Payload>(performTransfer(makeRequest(client, *url, std::move(body)), std::move(stop)));
}

// The per-workspace requests of one myTasks call. Completions arrive on the engine's thread and
// are only queued here; the calling thread decodes them in the order they arrived.
struct WorkspaceFetch {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<std::size_t, HttpResult>> results;

    void deliver(std::size_t index, HttpResult result) {
        {
            std::lock_guard lock{mutex};
            results.emplace_back(index, std::move(result));
        }
        arrived.notify_one();
    }

    std::pair<std::size_t, HttpResult> next() {
        std::unique_lock lock{mutex};
        // The predicate covers results queued before the wait began, whose notification found
        // nobody waiting.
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
    // insert reports false for an id already seen, so A, B, A becomes A, B.
    std::erase_if(workspaces, [&seen](const WorkspaceDto& workspace) { return !seen.insert(workspace.id).second; });
}

}  // namespace

QueltResult<std::vector<WidgetTask>> QueltClient::myTasks(std::stop_token stop) const {
    auto workspaces = send<std::vector<WorkspaceDto>>(*this, requestUrl(session.origin, workspacesPath), stop);
    if (!workspaces) return std::unexpected(workspaces.error());
    if (workspaces->empty()) return std::vector<WidgetTask>{};
    dropRepeatedWorkspaces(*workspaces);

    std::size_t count = workspaces->size();
    std::string limit = std::to_string(tasksPerWorkspace);
    std::vector<std::optional<std::string>> urls;
    urls.reserve(count);
    for (const auto& workspace : *workspaces) {
        QueryItem query[] = {{"workspaceId", workspace.id}, {"limit", limit}};
        urls.push_back(requestUrl(session.origin, myCardsPath, query));
        if (!urls.back()) return std::unexpected(QueltError::unavailable);  // before anything is sent
    }

    // Shared ownership: each completion callback keeps the queue alive for as long as it may still
    // deliver.
    auto fetch = std::make_shared<WorkspaceFetch>();
    std::vector<TransferId> transfers(count);
    for (std::size_t i = 0; i < count; ++i)
        transfers[i] = startTransfer(makeRequest(*this, *urls[i]),
                                     [fetch, i](HttpResult result) { fetch->deliver(i, std::move(result)); });
    auto cancelAll = [&transfers] {
        for (auto id : transfers) cancelTransfer(id);
    };
    // Registered after the loop has filled `transfers`, so a stop cannot read ids while they are
    // being written. If stop was already requested, the callback runs right here. Its destructor
    // waits for a callback running on another thread, so `transfers` outlives that use.
    std::stop_callback onStop{stop, cancelAll};

    std::vector<std::vector<WidgetTask>> lists(count);
    std::optional<QueltError> failure;
    // Waits for exactly `count` results, so every transfer, cancelled or not, must deliver once or
    // this blocks forever.
    for (std::size_t received = 0; received < count; ++received) {
        auto [index, result] = fetch->next();
        if (failure) continue;  // cancelled or late: discarded
        auto tasks = interpret<MyTasksDto>(std::move(result));
        if (!tasks) {
            failure = tasks.error();
            cancelAll();
            continue;
        }
        // Filed by listing position, not arrival: results arriving as 2, 0, 1 still give
        // mergeByDue the workspaces' own order, which settles equal due dates.
        lists[index] = tasksFromDto(std::move(*tasks), (*workspaces)[index].id);
    }
    if (failure) return std::unexpected(*failure);
    return mergeByDue(std::move(lists));
}

QueltResult<std::optional<WidgetTimer>> QueltClient::runningTimer(std::stop_token stop) const {
    auto state = send<MyTimerDto>(*this, requestUrl(session.origin, timerPath), std::move(stop));
    if (!state) return std::unexpected(state.error());
    // The local clock is read after the answer has arrived, to be paired with the server's own
    // `now` in timerFromDto.
    return timerFromDto(*state, instantNow());
}

QueltResult<void> QueltClient::complete(std::string_view taskId, std::string_view columnId,
                                        std::stop_token stop) const {
    std::string body = "{\"columnId\":";
    if (!appendExactJsonString(body, columnId)) return std::unexpected(QueltError::unavailable);
    body += '}';
    // The id is encoded as a single segment, so a slash in it becomes %2F and does not start a new
    // segment.
    auto url = requestUrl(session.origin, std::string{cardsPath} + percentEncodePathSegment(taskId));
    auto answer = send<IgnoredDto>(*this, url, std::move(stop), std::move(body));
    if (!answer) return std::unexpected(answer.error());
    return {};
}
