#include "widget/host/widget-host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "widget/backend/http-engine.h"
#include "widget/backend/testing/fake-backend.h"
#include "widget/records/sample-tasks.h"
#include "widget/records/testing/temp-container.h"
#include "widget/host/reload-burst.h"
#include "widget/host/testing/raw-client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TasksEntry placeholderEntry() {
    return TasksEntry{instantNow(), TasksContent{sampleTasks(), std::nullopt}, std::nullopt};
}

// Services whose snapshots and timelines answer only when the test says so.
struct HeldServices {
    std::mutex mutex;
    bool answerTimelines = false;  // true: every timeline answers at once
    std::atomic<int> timelineCalls{0};
    std::atomic<int> snapshotCalls{0};
    std::atomic<double> reloadAfterSeconds{900};
    std::vector<std::function<void(TasksEntry)>> snapshots;
    std::vector<std::function<void(Timeline)>> timelines;

    HostServices services() {
        HostServices s;
        s.placeholder = placeholderEntry;
        s.snapshot = [this](BackgroundTasks&, bool, std::function<void(TasksEntry)> done) {
            ++snapshotCalls;
            std::lock_guard lock{mutex};
            snapshots.push_back(std::move(done));
        };
        s.timeline = [this](BackgroundTasks&, std::function<void(Timeline)> done) {
            ++timelineCalls;
            if (answerTimelines) return done(Timeline{{placeholderEntry()}, instantNow() + reloadAfterSeconds});
            std::lock_guard lock{mutex};
            timelines.push_back(std::move(done));
        };
        s.perform = [](const CompleteTaskIntent&) -> QueltResult<void> { return {}; };
        return s;
    }
    void answerSnapshots(const TasksEntry& entry) {
        std::vector<std::function<void(TasksEntry)>> waiting;
        {
            std::lock_guard lock{mutex};
            waiting.swap(snapshots);
        }
        for (auto& done : waiting) done(entry);
    }
};

template <typename Condition>
bool eventually(Condition condition, Clock::duration limit = 20s) {
    for (auto deadline = Clock::now() + limit; Clock::now() < deadline; std::this_thread::sleep_for(5ms))
        if (condition()) return true;
    return condition();
}

// The value of the first `name="…"` in `html`.
std::string attribute(const std::string& html, const std::string& name) {
    auto at = html.find(name + "=\"");
    if (at == std::string::npos) return {};
    at += name.size() + 2;
    return html.substr(at, html.find('"', at) - at);
}

// What a placed widget's page says of its drawing: the version, the secret, how many toggles.
struct PageView {
    std::uint64_t version = 0;
    std::string token;
    std::size_t toggles = 0;
    std::string html;
};

PageView fetchPage(int port, const std::string& family) {
    int fd = sendGet(port, "/widget/" + family);
    PageView page;
    page.html = readFor(fd, 20s);
    ::close(fd);
    auto version = attribute(page.html, "data-version");
    page.version = version.empty() ? 0 : std::stoull(version);
    page.token = attribute(page.html, "data-token");
    for (auto at = page.html.find("data-toggle-index=\""); at != std::string::npos;
         at = page.html.find("data-toggle-index=\"", at + 1))
        ++page.toggles;
    return page;
}

// Posts a click on toggle `toggle` of drawing `version`, as the page's script does; the status.
int postToggle(int port, const std::string& family, const PageView& page, std::size_t toggle) {
    int fd = connectTo(port);
    std::string body = "{\"widget\":\"" + family + "\",\"version\":" + std::to_string(page.version) +
                       ",\"toggle\":" + std::to_string(toggle) + "}";
    std::string request = "POST /toggle HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nContent-Type: application/json\r\nX-Quelt-Token: " + page.token +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    auto answer = readFor(fd, 20s);
    ::close(fd);
    return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

// Sends the addon's datagram to the host's reload socket at `path`; false when the host's queue is full.
bool sendReload(const std::filesystem::path& path) {
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bool sent =
        ::sendto(sender, "reloadAllTimelines", 18, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) == 18;
    ::close(sender);
    return sent;
}

// A stream of a family's drawings newer than the page's; "" when none came within the limit.
int openStream(int port, const std::string& family, const PageView& page) {
    return sendGet(port, "/events/" + family + "?since=" + std::to_string(page.version) +
                             "&run=" + attribute(page.html, "data-run"));
}

struct WidgetHostTest : testing::Test {
    std::filesystem::path socket =
        std::filesystem::temp_directory_path() / ("quelt-host-test-" + std::to_string(::getpid()) + ".sock");
    HeldServices held;
    HostHandle host;
    int port = 0;

    void start(std::chrono::milliseconds galleryWait = 10s) {
        HostOptions options;
        options.gallerySnapshotWait = galleryWait;
        options.reloadSocketPath = socket.string();
        auto started = startHost(options, held.services());
        ASSERT_TRUE(started) << started.error();
        host = std::move(*started);
        port = std::stoi(host.url.substr(host.url.rfind(':') + 1));
    }
    void TearDown() override { stopHost(host); }
};

// A person's page comes from the current frame at once, whatever the gallery waits for; gallery
// loads that come together share one snapshot, which feeds the four previews, and all of them
// are answered when it is in.
TEST_F(WidgetHostTest, PagesAnswerAtOnceWhileGalleryLoadsShareOneSlowSnapshot) {
    start();
    std::vector<int> galleries;
    for (int i = 0; i < 10; ++i) galleries.push_back(sendGet(port, "/"));
    ASSERT_TRUE(eventually([&] { return held.snapshotCalls.load() >= 1; }));

    int page = sendGet(port, "/widget/small");
    auto answer = readFor(page, 20s);
    ::close(page);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    for (int fd : galleries) EXPECT_FALSE(answered(fd)) << "a gallery was answered before its snapshot";
    EXPECT_EQ(held.snapshotCalls.load(), 1);

    held.answerSnapshots(TasksEntry{instantNow(), SignedOutContent{}, std::nullopt});
    for (int fd : galleries) {
        auto gallery = readFor(fd, 20s);
        EXPECT_EQ(gallery.rfind("HTTP/1.1 200", 0), 0u) << gallery.substr(0, 200);
        EXPECT_THAT(gallery, testing::HasSubstr("data-family=\"extraLarge\""));
        EXPECT_THAT(gallery, testing::Not(testing::HasSubstr("Созвон с клиентом")))
            << "a preview not from the snapshot";
        ::close(fd);
    }
    EXPECT_EQ(held.snapshotCalls.load(), 1);
}

TEST_F(WidgetHostTest, AGalleryWhoseSnapshotsDoNotComeShowsThePlaceholder) {
    start(200ms);
    int gallery = sendGet(port, "/");
    auto answer = readFor(gallery, 20s);
    ::close(gallery);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    EXPECT_THAT(answer, testing::HasSubstr("Созвон с клиентом"));
    EXPECT_EQ(held.snapshotCalls.load(), 1);
}

// Another site's page that loads the host's address gets nothing and costs the user nothing.
TEST_F(WidgetHostTest, LoadsFromAnotherSiteCauseNoSnapshot) {
    start();
    for (const char* fetchSite : {"cross-site", "same-site"}) {
        for (int i = 0; i < 20; ++i) {
            int fd = sendGet(port, "/", std::string{"Sec-Fetch-Site: "} + fetchSite + "\r\n");
            auto answer = readFor(fd, 20s);
            ::close(fd);
            EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer.substr(0, 200);
        }
    }
    int own = sendGet(port, "/widget/large", "Sec-Fetch-Site: none\r\n");
    EXPECT_EQ(readFor(own, 20s).rfind("HTTP/1.1 200", 0), 0u);
    ::close(own);
    EXPECT_EQ(held.snapshotCalls.load(), 0);
}

// The burst policy itself is reload-burst-test's; here, that the host follows it: the first
// request reloads every widget at once, and the rest of the burst adds one more round, not one per
// request. A burst ends after 50 ms of quiet or a second: each pause of the sender that long, and
// each second it took, may start a new burst, so the bound counts them.
TEST_F(WidgetHostTest, ABurstOfReloadRequestsReloadsAtOnceAndFoldsTheRest) {
    held.answerTimelines = true;
    start();
    int stream = openStream(port, "small", fetchPage(port, "small"));  // shown: its rounds run
    ASSERT_TRUE(eventually([&] { return held.timelineCalls.load() == 1; }));
    auto began = Clock::now();
    auto last = began;
    int bursts = 1;
    for (int sent = 0; sent < 300;) {
        if (!sendReload(socket)) {
            std::this_thread::sleep_for(1ms);  // the host's queue is full: let it read
            continue;
        }
        ++sent;
        auto now = Clock::now();
        if (now - last >= burstQuiet - 10ms) ++bursts;
        last = now;
    }
    bursts += int((last - began) / longestBurst);
    // The first round comes at once. A second comes at the burst's end if the host read the burst
    // in more than one go; all of it read at once is one request.
    EXPECT_TRUE(eventually([&] { return held.timelineCalls.load() >= 2; }));
    stopHost(host);
    ::close(stream);
    EXPECT_LE(held.timelineCalls.load(), 1 + 2 * bursts) << bursts << " bursts";
}

// With nothing shown the host asks for nothing, over reload instants and reload requests alike;
// the first page after the quiet spell is answered at once from the current frame, and the round
// it sets off comes to its stream.
TEST_F(WidgetHostTest, NothingIsFetchedWhileNothingIsShown) {
    held.answerTimelines = true;
    held.reloadAfterSeconds = 0.2;
    start();
    ASSERT_TRUE(sendReload(socket));
    auto page = fetchPage(port, "small");  // a page alone: one round, at once
    EXPECT_EQ(page.html.rfind("HTTP/1.1 200", 0), 0u);
    ASSERT_TRUE(eventually([&] { return held.timelineCalls.load() == 1; }));

    // Past that round's reload instant, and a reload request, with no page open.
    ASSERT_TRUE(sendReload(socket));
    std::this_thread::sleep_for(1s);  // the instant passes: nothing may happen
    EXPECT_EQ(held.timelineCalls.load(), 1);

    held.reloadAfterSeconds = 900;  // from here on, only the page's round
    page = fetchPage(port, "small");
    EXPECT_EQ(page.html.rfind("HTTP/1.1 200", 0), 0u);
    int stream = openStream(port, "small", page);
    auto events = readFor(stream, 20s, "event: widget");
    ::close(stream);
    EXPECT_THAT(events, testing::HasSubstr("event: widget")) << "the stream was not updated";
    EXPECT_EQ(held.timelineCalls.load(), 2);
}

// ---- the host on a backend of the test's ----------------------------------------------------

// The real provider and action against a backend of the test's: two workspaces of two tasks each.
struct HostOnBackendTest : testing::Test {
    TempContainer container;
    HttpEngine engine;  // outlives the host, which hands it down to its tasks
    FakeBackend backend;
    std::filesystem::path socket =
        std::filesystem::temp_directory_path() / ("quelt-host-backend-" + std::to_string(::getpid()) + ".sock");
    HostHandle host;
    int port = 0;

    void SetUp() override {
        container.writeSession(backend.origin());
        backend.setWorkspaces({200, workspacesBody({"w1", "w2"})});
        for (std::string w : {"w1", "w2"}) {
            std::string done = R"(,"doneColumn":{"id":"done"})";
            backend.setTasks(w, {200, tasksBody({taskItem(w + "a", "", done), taskItem(w + "b", "", done)})});
        }
    }
    void start() { start(providerServices(engine, container.shared())); }
    void start(HostServices services) {
        HostOptions options;
        options.reloadSocketPath = socket.string();
        auto started = startHost(options, std::move(services));
        ASSERT_TRUE(started) << started.error();
        host = std::move(*started);
        port = std::stoi(host.url.substr(host.url.rfind(':') + 1));
    }
    // The large widget's page once it shows the backend's four tasks.
    PageView pageWithTasks() {
        PageView page;
        EXPECT_TRUE(eventually([&] { return (page = fetchPage(port, "large")).toggles == 4; }));
        return page;
    }
    [[nodiscard]] std::size_t completions() const { return backend.requestsTo("/api/cards/w").size(); }
    void TearDown() override {
        backend.server().release();  // held answers go, so that the host's actions end
        stopHost(host);
    }
};

// A completion of one task never waits for another's: with the first one's answer held, a click
// on a second task sends its completion at once, and a second click on the first sends nothing.
TEST_F(HostOnBackendTest, ASecondTaskIsCompletedWhileTheFirstOnesCompletionHangs) {
    start();
    auto page = pageWithTasks();
    backend.setComplete({200, R"({"data":{}})", {}, true});
    ASSERT_EQ(postToggle(port, "large", page, 0), 202);
    ASSERT_TRUE(eventually([&] { return completions() == 1; }));
    page = fetchPage(port, "large");
    ASSERT_EQ(postToggle(port, "large", page, 1), 202);
    // Well before the first one's stall limit could end it and free a queue behind it.
    EXPECT_TRUE(eventually([&] { return completions() == 2; }, std::chrono::seconds{lowSpeedTimeoutSeconds - 5}));
    page = fetchPage(port, "large");
    EXPECT_EQ(postToggle(port, "large", page, 0), 202);  // the first again: on its way already
    auto sent = backend.requestsTo("/api/cards/w");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].target, sent[1].target);
}

// One round feeds every family: with all four shown, each request of a refresh goes out once per
// round (the timeline once, so the cache is written once), at start and on a reload request.
TEST_F(HostOnBackendTest, ARoundWithEveryFamilyShownSendsEachRequestOnce) {
    std::atomic<int> timelines{0};
    auto services = providerServices(engine, container.shared());
    services.timeline = [&timelines, timeline = services.timeline](BackgroundTasks& tasks, auto done) {
        ++timelines;
        timeline(tasks, std::move(done));
    };
    start(std::move(services));
    std::vector<int> streams;
    for (std::string family : {"small", "medium", "large", "extraLarge"})
        streams.push_back(openStream(port, family, fetchPage(port, family)));
    auto counts = [&] {
        return std::vector<std::size_t>{backend.requestsTo("/api/workspaces").size(),
                                        backend.requestsTo("/api/cards/my?workspaceId=w1").size(),
                                        backend.requestsTo("/api/cards/my?workspaceId=w2").size(),
                                        backend.requestsTo("/api/users/me/timer").size()};
    };
    auto each = [](std::size_t times) { return std::vector<std::size_t>(4, times); };
    EXPECT_TRUE(eventually([&] { return counts() == each(1); })) << "the first round";
    auto version = fetchPage(port, "large").version;
    ASSERT_TRUE(sendReload(socket));
    EXPECT_TRUE(eventually([&] { return counts() == each(2); })) << "the round of the reload request";
    // Every stream is drawn afresh once the round is in.
    EXPECT_TRUE(eventually([&] { return fetchPage(port, "large").version > version; }));
    for (int stream : streams) {
        EXPECT_NE(readFor(stream, 20s, "event: widget").find("event: widget"), std::string::npos);
        ::close(stream);
    }
    EXPECT_EQ(timelines.load(), 2);
    EXPECT_EQ(backend.requests().size(), 2 * 4u);
}

// A completion the backend refuses: the task stays, its toggle is off again, and the host says
// why, once, on its standard error.
TEST_F(HostOnBackendTest, ARefusedCompletionLeavesTheTaskAndSaysWhyOnce) {
    start();
    auto page = pageWithTasks();
    backend.setComplete({503, R"({"error":"busy"})"});
    testing::internal::CaptureStderr();
    ASSERT_EQ(postToggle(port, "large", page, 0), 202);
    // The action's end redraws with the toggle off, and the round after it comes.
    EXPECT_TRUE(eventually([&] { return backend.requestsTo("/api/workspaces").size() >= 2; }));
    EXPECT_TRUE(eventually([&] {
        page = fetchPage(port, "large");
        return page.toggles == 4 && page.html.find("aria-pressed=\"true\"") == std::string::npos;
    }));
    auto said = testing::internal::GetCapturedStderr();
    auto sent = backend.requestsTo("/api/cards/w");
    ASSERT_EQ(sent.size(), 1u);
    auto task = sent[0].target.substr(sent[0].target.rfind('/') + 1);
    EXPECT_EQ(said, "quelt-widgets: task \"" + task + "\" not marked done: unavailable (PATCH " + backend.origin() +
                        "/api/cards/" + task + ": HTTP 503)\n");
}

// A host stopped while its provider waits on a backend that never answers ends at once: the
// refresh is cancelled, its thread waited for.
TEST_F(WidgetHostTest, StopsInTheMiddleOfARefresh) {
    TempContainer container;
    int backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(backend, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(backend, 16), 0);
    socklen_t length = sizeof address;
    ::getsockname(backend, reinterpret_cast<sockaddr*>(&address), &length);
    container.writeSession("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));

    HostOptions options;
    options.reloadSocketPath = socket.string();
    HttpEngine engine;
    auto started = startHost(options, providerServices(engine, container.shared()));
    ASSERT_TRUE(started) << started.error();
    // Read to its end: a client gone before the host took the connection gets no page.
    fetchPage(std::stoi(started->url.substr(started->url.rfind(':') + 1)), "small");  // shown: a round starts
    // The refresh is under way once the backend has a connection waiting (it is never accepted).
    pollfd waiting{backend, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 20'000), 1);
    auto stopping = Clock::now();
    stopHost(*started);
    // Without the cancel, the request would hold the stop until the stall limit ended it.
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds{lowSpeedTimeoutSeconds});
    ::close(backend);
}

}  // namespace
