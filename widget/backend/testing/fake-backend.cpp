/*
 * Answers HTTP requests with prepared responses and keeps a record of what came in. Each route
 * reduces its request to a key, such as "timer" or "tasks:w1"; serve records the request, looks
 * the key up and writes the response. The setters replace entries under the same keys and may be
 * called while the server runs, since one mutex guards both the answers and the record.
 */
#include "widget/backend/testing/fake-backend.h"

#include <thread>

FakeBackend::FakeBackend() {
    // No lock is needed for these defaults: handlers can run only after start(), which comes last.
    answers_["workspaces"] = {200, workspacesBody({})};
    answers_["timer"] = {200, R"({"data":{"now":"2025-03-14T10:00:00Z"}})"};
    answers_["complete"] = {200, R"({"data":{}})"};
    auto& routes = server_.routes();
    routes.Get("/api/workspaces", [this](const httplib::Request& request, httplib::Response& response) {
        serve("workspaces", request, response);
    });
    routes.Get("/api/cards/my", [this](const httplib::Request& request, httplib::Response& response) {
        serve("tasks:" + request.get_param_value("workspaceId"), request, response);
    });
    routes.Get("/api/users/me/timer", [this](const httplib::Request& request, httplib::Response& response) {
        serve("timer", request, response);
    });
    // One answer serves all card ids; a test tells them apart by the recorded target.
    routes.Patch(R"(/api/cards/.+)", [this](const httplib::Request& request, httplib::Response& response) {
        serve("complete", request, response);
    });
    server_.start();
}

// Handlers use the mutex, the answers and the record, which are declared after server_ and so
// destroyed before it. The server has to be stopped while they still exist.
FakeBackend::~FakeBackend() { server_.stop(); }

void FakeBackend::setWorkspaces(FakeAnswer answer) {
    std::lock_guard lock{mutex_};
    answers_["workspaces"] = std::move(answer);
}

void FakeBackend::setTasks(const std::string& workspaceId, FakeAnswer answer) {
    std::lock_guard lock{mutex_};
    answers_["tasks:" + workspaceId] = std::move(answer);
}

void FakeBackend::setAnyTasks(FakeAnswer answer) {
    std::lock_guard lock{mutex_};
    answers_["tasks:*"] = std::move(answer);
}

void FakeBackend::setTimer(FakeAnswer answer) {
    std::lock_guard lock{mutex_};
    answers_["timer"] = std::move(answer);
}

void FakeBackend::setComplete(FakeAnswer answer) {
    std::lock_guard lock{mutex_};
    answers_["complete"] = std::move(answer);
}

std::vector<SeenRequest> FakeBackend::requests() const {
    std::lock_guard lock{mutex_};
    return seen_;
}

std::vector<SeenRequest> FakeBackend::requestsTo(const std::string& pathPrefix) const {
    std::vector<SeenRequest> matching;
    // This walks the copy that requests() returns, so the lock is not held here. The prefix is
    // compared with the raw target: "/api/cards/" also matches "/api/cards/my?limit=50".
    for (auto& request : requests())
        if (request.target.starts_with(pathPrefix)) matching.push_back(request);
    return matching;
}

// Returns a copy, so that serve can wait without holding the lock or a reference into the map.
FakeAnswer FakeBackend::answerFor(const std::string& key) const {
    std::lock_guard lock{mutex_};
    auto found = answers_.find(key);
    if (found == answers_.end() && key.starts_with("tasks:")) found = answers_.find("tasks:*");
    if (found == answers_.end()) return {404, R"({"error":"not found"})"};
    return found->second;
}

void FakeBackend::serve(const std::string& key, const httplib::Request& request, httplib::Response& response) {
    {
        // Recording comes before any wait, so a test can already see a request that is being held.
        // The lock must end with this block, because answerFor takes the same mutex, which is not
        // recursive.
        std::lock_guard lock{mutex_};
        SeenRequest seen{request.method, request.target, request.body, {}};
        for (const auto& [name, value] : request.headers) seen.headers.emplace(name, value);
        seen_.push_back(std::move(seen));
    }
    auto answer = answerFor(key);
    // hold wins over delay. The hour is only an upper bound, as stopping the server ends the wait
    // early.
    if (answer.hold)
        server_.wait(std::chrono::hours{1});
    else if (answer.delay.count() > 0)
        server_.wait(answer.delay);
    response.status = answer.status;
    if (!answer.location.empty()) response.set_header("Location", answer.location);
    if (!answer.body.empty()) response.set_content(answer.body, "application/json");
}

std::string workspacesBody(const std::vector<std::string>& ids) {
    std::string body = R"({"data":[)";
    // Ids are inserted without escaping, so they must not contain quotes or backslashes. Ids a, b
    // give {"data":[{"id":"a"},{"id":"b"}]}.
    for (std::size_t i = 0; i < ids.size(); ++i) body += (i ? "," : "") + std::string{R"({"id":")"} + ids[i] + "\"}";
    return body + "]}";
}

std::string tasksBody(const std::vector<std::string>& items) {
    std::string body = R"({"data":{"items":[)";
    for (std::size_t i = 0; i < items.size(); ++i) body += (i ? "," : "") + items[i];
    return body + "]}}";
}

std::string taskItem(const std::string& id, const std::string& dueAt, const std::string& extra) {
    std::string item = R"({"id":")" + id + R"(","title":"Задача )" + id + R"(","boardId":"b1","boardName":"Доска")";
    if (!dueAt.empty()) item += R"(,"dueAt":")" + dueAt + "\"";
    // extra lands right before the closing brace and must bring its own leading comma, as in
    // ,"x":1.
    return item + extra + "}";
}

std::string smallTasksBody(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
        items.push_back(R"({"id":")" + std::to_string(i) + R"(","title":"x","boardId":"b","boardName":"B"})");
    return tasksBody(items);
}

std::vector<std::string> numberedIds(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back(std::to_string(i));
    return ids;
}
