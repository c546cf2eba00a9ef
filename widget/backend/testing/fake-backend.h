#pragma once
// The backend's four requests served by a real HTTP server on 127.0.0.1 inside the test process,
// each answered as the test says: status, body, an optional delay, or held until the test ends.
// Every request is recorded as it arrived on the wire.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "widget/backend/testing/test-server.h"

struct FakeAnswer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
    bool hold = false;       // answer only when the backend stops (the test ends)
    std::string location{};  // sent as the Location header when not empty
};

struct SeenRequest {
    std::string method;
    std::string target;  // the raw request target: path and query as sent
    std::string body;
    std::multimap<std::string, std::string, httplib::detail::ci> headers;

    [[nodiscard]] std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? "<none>" : found->second;
    }
};

class FakeBackend {
public:
    FakeBackend();
    ~FakeBackend();

    [[nodiscard]] std::string origin() const { return server_.origin(); }
    [[nodiscard]] TestServer& server() { return server_; }

    void setWorkspaces(FakeAnswer answer);
    void setTasks(const std::string& workspaceId, FakeAnswer answer);
    // The answer of every workspace that has none of its own (else 404).
    void setAnyTasks(FakeAnswer answer);
    void setTimer(FakeAnswer answer);
    void setComplete(FakeAnswer answer);

    [[nodiscard]] std::vector<SeenRequest> requests() const;
    [[nodiscard]] std::vector<SeenRequest> requestsTo(const std::string& pathPrefix) const;

private:
    [[nodiscard]] FakeAnswer answerFor(const std::string& key) const;
    void serve(const std::string& key, const httplib::Request& request, httplib::Response& response);

    TestServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, FakeAnswer> answers_;
    std::vector<SeenRequest> seen_;
};

// Body helpers: {"data": ...} envelopes in the backend's form.
[[nodiscard]] std::string workspacesBody(const std::vector<std::string>& ids);
[[nodiscard]] std::string tasksBody(const std::vector<std::string>& items);
// `count` tasks of the fewest bytes the wire allows (about 56 each: 105,000 take 6.2 MB).
[[nodiscard]] std::string smallTasksBody(int count);
// "0", "1", …: `count` ids as short as they come (500,000 workspaces of them take 7.9 MB).
[[nodiscard]] std::vector<std::string> numberedIds(int count);
// One task item; `dueAt` is timestamp text, left out when empty.
[[nodiscard]] std::string taskItem(const std::string& id, const std::string& dueAt = "", const std::string& extra = "");
