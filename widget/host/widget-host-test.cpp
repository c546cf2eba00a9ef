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
            if (answerTimelines) return done(Timeline{{placeholderEntry()}, instantNow() + 900});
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
// loads that come together share one set of snapshots, and all of them are answered when it is in.
TEST_F(WidgetHostTest, PagesAnswerAtOnceWhileGalleryLoadsShareOneSlowRound) {
    start();
    std::vector<int> galleries;
    for (int i = 0; i < 10; ++i) galleries.push_back(sendGet(port, "/"));
    ASSERT_TRUE(eventually([&] { return held.snapshotCalls.load() >= 4; }));

    int page = sendGet(port, "/widget/small");
    auto answer = readFor(page, 20s);
    ::close(page);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    for (int fd : galleries) EXPECT_FALSE(answered(fd)) << "a gallery was answered before its snapshots";
    EXPECT_EQ(held.snapshotCalls.load(), 4);

    held.answerSnapshots(TasksEntry{instantNow(), SignedOutContent{}, std::nullopt});
    for (int fd : galleries) {
        auto gallery = readFor(fd, 20s);
        EXPECT_EQ(gallery.rfind("HTTP/1.1 200", 0), 0u) << gallery.substr(0, 200);
        EXPECT_THAT(gallery, testing::HasSubstr("data-family=\"extraLarge\""));
        ::close(fd);
    }
    EXPECT_EQ(held.snapshotCalls.load(), 4);
}

TEST_F(WidgetHostTest, AGalleryWhoseSnapshotsDoNotComeShowsThePlaceholder) {
    start(200ms);
    int gallery = sendGet(port, "/");
    auto answer = readFor(gallery, 20s);
    ::close(gallery);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    EXPECT_THAT(answer, testing::HasSubstr("Созвон с клиентом"));
    EXPECT_EQ(held.snapshotCalls.load(), 4);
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
    ASSERT_TRUE(eventually([&] { return held.timelineCalls.load() == 4; }));
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    auto began = Clock::now();
    auto last = began;
    int bursts = 1;
    for (int sent = 0; sent < 300;) {
        if (::sendto(sender, "reloadAllTimelines", 18, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
            18) {
            std::this_thread::sleep_for(1ms);  // the host's queue is full: let it read
            continue;
        }
        ++sent;
        auto now = Clock::now();
        if (now - last >= burstQuiet - 10ms) ++bursts;
        last = now;
    }
    bursts += int((last - began) / longestBurst);
    ::close(sender);
    // The first round comes at once. A second comes at the burst's end if the host read the burst
    // in more than one go; all of it read at once is one request.
    EXPECT_TRUE(eventually([&] { return held.timelineCalls.load() >= 8; }));
    stopHost(host);
    EXPECT_LE(held.timelineCalls.load(), 4 + 8 * bursts) << bursts << " bursts";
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
