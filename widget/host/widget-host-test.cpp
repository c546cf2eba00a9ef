#include "widget/host/widget-host.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>

#include <unistd.h>

#include "widget/data/sample-tasks.h"

namespace {

using namespace std::chrono_literals;

TasksEntry placeholderEntry() {
    return TasksEntry{instantNow(), TasksContent{sampleTasks(), std::nullopt}, std::nullopt};
}

// Services whose snapshots and timelines never answer; the callbacks are kept until the test ends.
struct SilentServices {
    std::mutex mutex;
    bool answerTimelines = false;  // true: every timeline answers at once
    std::atomic<int> timelineCalls{0};
    std::vector<std::function<void(TasksEntry)>> snapshots;
    std::vector<std::function<void(Timeline)>> timelines;

    HostServices services() {
        HostServices s;
        s.placeholder = placeholderEntry;
        s.snapshot = [this](bool, std::function<void(TasksEntry)> done) {
            std::lock_guard lock{mutex};
            snapshots.push_back(std::move(done));
        };
        s.timeline = [this](std::function<void(Timeline)> done) {
            ++timelineCalls;
            if (answerTimelines) return done(Timeline{{placeholderEntry()}, instantNow() + 900});
            std::lock_guard lock{mutex};
            timelines.push_back(std::move(done));
        };
        s.perform = [](const CompleteTaskIntent&) -> QueltResult<void> { return {}; };
        return s;
    }
};

struct WidgetHostTest : testing::Test {
    std::filesystem::path socket =
        std::filesystem::temp_directory_path() / ("quelt-host-test-" + std::to_string(::getpid()) + ".sock");
    SilentServices silent;
    HostHandle host;

    void start(HostOptions options) {
        options.reloadSocketPath = socket.string();
        auto started = startHost(options, silent.services());
        ASSERT_TRUE(started) << started.error();
        host = std::move(*started);
    }
    void TearDown() override {
        // Timelines that never answered are answered now: stopping waits for them.
        std::vector<std::function<void(Timeline)>> timelines;
        {
            std::lock_guard lock{silent.mutex};
            timelines.swap(silent.timelines);
        }
        for (auto& done : timelines) done(Timeline{{placeholderEntry()}, instantNow() + 900});
        stopHost(host);
    }
    httplib::Result get(const std::string& path) {
        auto port = std::stoi(host.url.substr(host.url.rfind(':') + 1));
        httplib::Client client{"127.0.0.1", port};
        client.set_read_timeout(60);
        return client.Get(path);
    }
};

TEST_F(WidgetHostTest, GalleryWaitsOnceForAllFourSnapshots) {
    HostOptions options;
    options.gallerySnapshotWait = 600ms;
    start(options);
    auto started = std::chrono::steady_clock::now();
    auto page = get("/");
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(silent.snapshots.size(), 4u);
    // One wait of 0.6 s, not four in a row (2.4 s).
    EXPECT_LT(took, 1500ms);
}

TEST_F(WidgetHostTest, ABurstOfReloadRequestsFoldsIntoAtMostOneMoreRound) {
    silent.answerTimelines = true;
    start(HostOptions{});
    while (silent.timelineCalls < 4) std::this_thread::sleep_for(10ms);
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    for (int sent = 0; sent < 1000;) {
        if (::sendto(sender, "reloadAllTimelines", 18, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) == 18)
            ++sent;
        else
            std::this_thread::sleep_for(1ms);  // the host's queue is full: let it read
    }
    ::close(sender);
    std::this_thread::sleep_for(1500ms);
    // Four widgets: one round at once, at most one more for the rest of the burst.
    EXPECT_GE(silent.timelineCalls - 4, 4);
    EXPECT_LE(silent.timelineCalls - 4, 8);
}

}  // namespace
