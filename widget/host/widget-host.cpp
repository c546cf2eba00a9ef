#include "widget/host/widget-host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <future>
#include <thread>

#include "widget/data/sample-tasks.h"
#include "widget/data/tasks-provider.h"
#include "widget/host/host-guard.h"
#include "widget/host/page-server.h"
#include "widget/host/reload-socket.h"
#include "widget/host/serial-worker.h"
#include "widget/host/timeline-scheduler.h"
#include "widget/host/widget-pages.h"
#include "widget/presentation/entry-html.h"
#include "widget/presentation/html-renderer.h"

struct WidgetHost {
    HostServices services;
    std::chrono::milliseconds gallerySnapshotWait{};
    std::string secret = makeHostSecret();
    std::string nonce = ui::randomNonce();
    WidgetBoard board;
    TimelineScheduler scheduler;
    SerialWorker actions;
    PageServerHandle server;
    ReloadSocket reloadSocket;
    int stopEvent = -1;
    std::thread reloadListener;
};

namespace {

// The placeholder's made-up tasks are a picture: drawn without a live toggle, so that nothing in
// it can run an action against the user's real backend.
[[nodiscard]] bool isSampleEntry(const TasksEntry& entry) {
    auto* tasks = std::get_if<TasksContent>(&entry.content);
    return tasks && tasks->tasks == sampleTasks();
}

DrawnWidget drawEntry(const WidgetHost& host, const TasksEntry& entry, std::size_t index,
                      const std::vector<CompleteTaskIntent>& togglesOn, int headingLevel = 1, bool picture = false) {
    // Zone and locale are read for every drawing: a change of zone (travel) shows at the next one.
    auto environment = ui::Environment::current(allWidgetFamilies[index]);
    ui::HtmlOptions options;
    options.cspNonce = host.nonce;
    options.headingLevel = headingLevel;
    options.togglesOn = togglesOn;
    options.liveToggles = !picture && !isSampleEntry(entry);
    auto fragment = renderEntryFragment(entry, environment, options);
    DrawnWidget drawn{std::move(fragment.html), {}};
    for (auto& toggle : fragment.toggles) drawn.toggles.push_back(std::move(toggle.intent));
    return drawn;
}

std::string galleryPage(WidgetHost& host, const PageContext& context) {
    std::vector<std::shared_ptr<std::promise<TasksEntry>>> answers;
    for (std::size_t i = 0; i < allWidgetFamilies.size(); ++i) {
        auto answer = std::make_shared<std::promise<TasksEntry>>();
        answers.push_back(answer);
        host.services.snapshot(true, [answer](TasksEntry entry) { answer->set_value(std::move(entry)); });
    }
    // One wait for all four: a slow backend holds the page once, not once per family.
    auto deadline = std::chrono::steady_clock::now() + host.gallerySnapshotWait;
    std::vector<GalleryPreview> previews;
    for (std::size_t i = 0; i < allWidgetFamilies.size(); ++i) {
        auto future = answers[i]->get_future();
        auto entry =
            future.wait_until(deadline) == std::future_status::ready ? future.get() : host.services.placeholder();
        // Each preview's name sits under the gallery's own heading; a preview is a picture.
        previews.push_back({allWidgetFamilies[i], drawEntry(host, entry, i, {}, 2, true).html});
    }
    return galleryPageHtml(previews, context);
}

// Actions run one after another on the host's executor; a click while one runs waits its turn.
void runToggle(WidgetHost& host, CompleteTaskIntent intent) {
    bool posted = postJob(host.actions, [&host, intent] {
        auto result = host.services.perform(intent);
        finishToggle(host.board, intent, result.has_value());
        // What the action changed shows in every widget, so all of them ask again.
        requestReloadAll(host.scheduler);
    });
    if (!posted) finishToggle(host.board, intent, false);  // the host is stopping
}

PageServerRoutes pageRoutes(WidgetHost& host) {
    PageServerRoutes routes;
    for (auto family : allWidgetFamilies) routes.widgetNames.emplace_back(familyName(family));
    routes.galleryPage = [&host](const PageContext& context) { return galleryPage(host, context); };
    routes.widgetPage = [](std::size_t index, const WidgetFrame& frame, const PageContext& context) {
        return widgetPageHtml(allWidgetFamilies[index], frame, context);
    };
    routes.runToggle = [&host](std::size_t, CompleteTaskIntent intent) { runToggle(host, std::move(intent)); };
    return routes;
}

// Reload requests closer together than this belong to one burst; a burst is cut after a second.
constexpr int burstQuietMs = 50;
constexpr auto longestBurst = std::chrono::seconds(1);

// The first request of a burst reloads at once; the rest of the burst, however long, makes at
// most one more reload, asked for when the burst has ended (folded into the first if that still
// runs).
void listenForReloads(WidgetHost& host) {
    std::array<pollfd, 2> fds{{{host.reloadSocket.fd, POLLIN, 0}, {host.stopEvent, POLLIN, 0}}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
        if (fds[1].revents) return;
        if (!fds[0].revents || !drainReloadRequests(host.reloadSocket)) continue;
        requestReloadAll(host.scheduler);
        bool more = false;
        auto cut = std::chrono::steady_clock::now() + longestBurst;
        while (std::chrono::steady_clock::now() < cut) {
            int ready = ::poll(fds.data(), fds.size(), burstQuietMs);
            if (ready == 0) break;  // quiet: the burst is over
            if (ready < 0) continue;
            if (fds[1].revents) return;
            if (fds[0].revents) more |= drainReloadRequests(host.reloadSocket);
        }
        if (more) requestReloadAll(host.scheduler);
    }
}

std::string openReloads(WidgetHost& host, const HostOptions& options) {
    auto path = options.reloadSocketPath ? options.reloadSocketPath : reloadSocketPath(processPathEnvironment());
    if (!path) return "no runtime directory and no container: reloads by request are off";
    auto socket = openReloadSocket(*path);
    if (!socket) return socket.error() + ": reloads by request are off";
    host.reloadSocket = *socket;
    host.reloadListener = std::thread{listenForReloads, std::ref(host)};
    return {};
}

void startTimelines(WidgetHost& host) {
    host.scheduler.source = [&host](std::size_t, std::function<void(TimelineUpdate)> done) {
        host.services.timeline([done = std::move(done)](Timeline timeline) {
            TasksEntry entry = timeline.entries.empty() ? TasksEntry{instantNow(), UnavailableContent{}, std::nullopt}
                                                        : std::move(timeline.entries.front());
            done(TimelineUpdate{std::move(entry), timeline.reloadAfter});
        });
    };
    host.scheduler.listener = [&host](std::size_t index, const TimelineUpdate& update) {
        showEntry(host.board, index, update.entry);
    };
    startScheduler(host.scheduler, allWidgetFamilies.size());
}

}  // namespace

HostServices providerServices() {
    HostServices services;
    services.placeholder = [] { return TasksProvider{}.placeholder(HostContext{}); };
    services.snapshot = [](bool isPreview, std::function<void(TasksEntry)> done) {
        TasksProvider{}.getSnapshot(HostContext{isPreview}, std::move(done));
    };
    services.timeline = [](std::function<void(Timeline)> done) {
        TasksProvider{}.getTimeline(HostContext{}, std::move(done));
    };
    services.perform = [](const CompleteTaskIntent& intent) { return intent.perform(); };
    return services;
}

std::expected<HostHandle, std::string> startHost(const HostOptions& options, HostServices services) {
    auto host = std::make_unique<WidgetHost>();
    host->services = std::move(services);
    host->gallerySnapshotWait = options.gallerySnapshotWait;
    host->board.draw = [raw = host.get()](const TasksEntry& entry, std::size_t index,
                                          const std::vector<CompleteTaskIntent>& togglesOn) {
        return drawEntry(*raw, entry, index, togglesOn);
    };
    resetBoard(host->board, allWidgetFamilies.size());
    for (std::size_t i = 0; i < allWidgetFamilies.size(); ++i) showEntry(host->board, i, host->services.placeholder());

    auto server = startPageServer(host->board, pageRoutes(*host), PageContext{host->nonce, host->secret}, options.port);
    if (!server) return std::unexpected(server.error());
    host->server = std::move(*server);
    host->stopEvent = ::eventfd(0, EFD_CLOEXEC);
    startWorker(host->actions);

    HostHandle handle;
    handle.url = pageServerUrl(host->server);
    handle.reloadSocketNotice = openReloads(*host, options);
    startTimelines(*host);
    handle.host = std::move(host);
    return handle;
}

void stopHost(HostHandle& handle) {
    if (!handle.host) return;
    auto& host = *handle.host;
    stopPageServer(host.server);
    if (host.reloadListener.joinable()) {
        std::uint64_t one = 1;
        (void)!::write(host.stopEvent, &one, sizeof one);
        host.reloadListener.join();
    }
    closeReloadSocket(host.reloadSocket);
    stopWorker(host.actions);
    stopScheduler(host.scheduler);
    if (host.stopEvent >= 0) ::close(host.stopEvent);
    handle.host.reset();
}

HostHandle::HostHandle() = default;
HostHandle::HostHandle(HostHandle&&) noexcept = default;
HostHandle& HostHandle::operator=(HostHandle&& other) noexcept {
    if (this != &other) {
        stopHost(*this);
        host = std::move(other.host);
        url = std::move(other.url);
        reloadSocketNotice = std::move(other.reloadSocketNotice);
    }
    return *this;
}
HostHandle::~HostHandle() { stopHost(*this); }
