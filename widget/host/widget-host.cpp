#include "widget/host/widget-host.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "widget/records/sample-tasks.h"
#include "widget/refresh/tasks-provider.h"
#include "widget/host/host-guard.h"
#include "widget/host/reload-burst.h"
#include "widget/host/reload-socket.h"
#include "widget/host/timeline-scheduler.h"
#include "widget/host/wall-alarm.h"
#include "widget/host/widget-pages.h"
#include "widget/presentation/entry-html.h"
#include "widget/presentation/entry-html.h"
#include "widget/host/widget-outcome.h"

namespace {

// The gallery's snapshots under way: gallery requests that come meanwhile wait for the same ones.
struct GalleryRound {
    bool underWay = false;
    std::uint64_t number = 0;
    std::vector<std::optional<TasksEntry>> entries;  // one per family, as they come
    LoopClock::time_point deadline;                  // then the missing ones show the placeholder
};

// Toggle actions run one at a time, in the order of their clicks.
struct ActionQueue {
    std::deque<CompleteTaskIntent> waiting;
    bool running = false;
};

}  // namespace

// Everything but `tasks` and `loop` is touched only on the loop's thread once the loop runs.
struct WidgetHost {
    HostServices services;
    std::chrono::milliseconds gallerySnapshotWait{};
    WidgetBoard board;
    std::vector<ScheduledWidget> schedule;
    WallAlarm alarm;
    ReloadSocket reloadSocket;
    ReloadBurst burst;
    GalleryRound gallery;
    std::vector<std::string> galleryFragments;  // the previews last drawn
    ActionQueue actions;
    PageServerPtr server;
    BackgroundTasks tasks;
    std::unique_ptr<EventLoop> loop;
    std::vector<std::string> outcomes;  // each widget's last outcome, said on stderr when it changes
};

namespace {

// The placeholder's made-up tasks are a picture: drawn without a live toggle, so that nothing in
// it can run an action against the user's real backend.
[[nodiscard]] bool isSampleEntry(const TasksEntry& entry) {
    auto* tasks = std::get_if<TasksContent>(&entry.content);
    return tasks && tasks->tasks == sampleTasks();
}

enum class Drawing { live, preview };

DrawnWidget drawEntry(const TasksEntry& entry, std::size_t index, const std::vector<CompleteTaskIntent>& togglesOn,
                      Drawing drawing) {
    // Zone and locale are read for every drawing: a change of zone (travel) shows at the next one.
    auto environment = ui::Environment::current(allWidgetFamilies[index]);
    EntryHtmlOptions options;
    options.cspNonce = std::string{fragmentNonceSlot};  // each page puts its own nonce there
    // A preview sits under the gallery's own heading, and is a picture.
    options.headingLevel = drawing == Drawing::preview ? 2 : 1;
    options.togglesOn = togglesOn;
    options.liveToggles = drawing == Drawing::live && !isSampleEntry(entry);
    auto fragment = renderEntryFragment(entry, environment, options);
    DrawnWidget drawn{std::move(fragment.html), {}};
    for (auto& toggle : fragment.toggles) drawn.toggles.push_back(std::move(toggle.intent));
    return drawn;
}

// ---- timelines -----------------------------------------------------------------------------

// Where a widget's new timeline arrives: it is shown, and the widget waits for its reload instant.
// One line when a widget's outcome or its cause changes, so that an outage shows once, not every
// 15 minutes.
void noteOutcome(WidgetHost& host, std::size_t index, const TasksEntry& entry) {
    auto outcome = entryOutcome(entry);
    if (auto line = outcomeChangeLine(familyName(allWidgetFamilies[index]), host.outcomes[index], outcome))
        std::fprintf(stderr, "%s\n", line->c_str());
    host.outcomes[index] = std::move(outcome);
}

void timelineArrived(WidgetHost& host, std::size_t index, TimelineUpdate update) {
    noteOutcome(host, index, update.entry);
    showEntry(host.board, index, std::move(update.entry));
    finishFetch(host.schedule, index, update.reloadAfter);
}

void askForTimeline(WidgetHost& host, std::size_t index) {
    host.services.timeline(host.tasks, [&host, index](Timeline timeline) {
        TasksEntry entry = timeline.entries.empty() ? TasksEntry{instantNow(), UnavailableContent{}, std::nullopt}
                                                    : std::move(timeline.entries.front());
        TimelineUpdate update{std::move(entry), timeline.reloadAfter};
        host.loop->post(
            [&host, index, update = std::move(update)]() mutable { timelineArrived(host, index, std::move(update)); });
    });
}

[[nodiscard]] bool anyDueAtOnce(const std::vector<ScheduledWidget>& schedule) {
    return std::ranges::any_of(schedule, [](const ScheduledWidget& w) { return w.reloadPending && !w.fetching; });
}

LoopPart schedulerPart(WidgetHost& host) {
    auto wait = [&host] {
        LoopWait waits;
        if (auto armed = armWallAlarm(host.alarm, nextReloadInstant(host.schedule)); !armed)
            std::fprintf(stderr, "quelt-widgets: %s\n", armed.error().c_str());
        waits.fds.push_back(pollfd{host.alarm.fd, POLLIN, 0});
        if (anyDueAtOnce(host.schedule)) waits.until = LoopClock::now();
        return waits;
    };
    auto run = [&host](std::span<const pollfd> ready) {
        if (!ready.empty() && ready[0].revents) takeWallAlarm(host.alarm);
        for (auto index : takeDueWidgets(host.schedule, instantNow())) askForTimeline(host, index);
    };
    return LoopPart{wait, run, [&host] { closeWallAlarm(host.alarm); }};
}

// ---- reload requests -----------------------------------------------------------------------

LoopPart reloadPart(WidgetHost& host) {
    auto wait = [&host] {
        LoopWait waits;
        if (host.reloadSocket.fd >= 0) waits.fds.push_back(pollfd{host.reloadSocket.fd, POLLIN, 0});
        waits.until = burstEnd(host.burst);
        return waits;
    };
    auto run = [&host](std::span<const pollfd> ready) {
        auto now = BurstClock::now();
        if (endBurstIfDue(host.burst, now)) requestReloadAll(host.schedule);
        if (ready.empty() || !ready[0].revents || !drainReloadRequests(host.reloadSocket)) return;
        if (onReloadRequest(host.burst, now)) requestReloadAll(host.schedule);
    };
    return LoopPart{wait, run, [&host] { closeReloadSocket(host.reloadSocket); }};
}

// ---- the gallery ---------------------------------------------------------------------------

void finishGallery(WidgetHost& host) {
    host.gallery.underWay = false;
    host.galleryFragments.clear();
    for (std::size_t i = 0; i < allWidgetFamilies.size(); ++i) {
        auto& entry = host.gallery.entries[i];
        host.galleryFragments.push_back(
            drawEntry(entry ? *entry : host.services.placeholder(), i, {}, Drawing::preview).html);
    }
    answerWaitingGalleries(*host.server);
}

void snapshotArrived(WidgetHost& host, std::uint64_t round, std::size_t index, TasksEntry entry) {
    auto& gallery = host.gallery;
    if (!gallery.underWay || gallery.number != round) return;  // too late: that round showed the placeholder
    gallery.entries[index] = std::move(entry);
    if (std::ranges::all_of(gallery.entries, [](const auto& e) { return e.has_value(); })) finishGallery(host);
}

// Gallery requests that come together share one set of snapshots.
void galleryWanted(WidgetHost& host) {
    auto& gallery = host.gallery;
    if (gallery.underWay) return;
    gallery.underWay = true;
    ++gallery.number;
    gallery.entries.assign(allWidgetFamilies.size(), std::nullopt);
    gallery.deadline = LoopClock::now() + host.gallerySnapshotWait;
    for (std::size_t i = 0; i < allWidgetFamilies.size(); ++i) {
        host.services.snapshot(host.tasks, true, [&host, round = gallery.number, i](TasksEntry entry) {
            host.loop->post([&host, round, i, entry = std::move(entry)]() mutable {
                snapshotArrived(host, round, i, std::move(entry));
            });
        });
    }
}

LoopPart galleryPart(WidgetHost& host) {
    auto wait = [&host] {
        LoopWait waits;
        if (host.gallery.underWay) waits.until = host.gallery.deadline;
        return waits;
    };
    auto run = [&host](std::span<const pollfd>) {
        if (host.gallery.underWay && LoopClock::now() >= host.gallery.deadline) finishGallery(host);
    };
    return LoopPart{wait, run, {}};
}

// ---- toggle actions ------------------------------------------------------------------------

void runNextAction(WidgetHost& host) {
    auto& actions = host.actions;
    if (actions.running || actions.waiting.empty()) return;
    actions.running = true;
    auto intent = std::move(actions.waiting.front());
    actions.waiting.pop_front();
    host.tasks.start([&host, intent](std::stop_token) {
        bool succeeded = host.services.perform(intent).has_value();
        host.loop->post([&host, intent, succeeded] {
            finishToggle(host.board, intent, succeeded);
            // What the action changed shows in every widget, so all of them ask again.
            requestReloadAll(host.schedule);
            host.actions.running = false;
            runNextAction(host);
        });
    });
}

PageServerRoutes pageRoutes(WidgetHost& host) {
    PageServerRoutes routes;
    for (auto family : allWidgetFamilies) routes.widgetNames.emplace_back(familyName(family));
    routes.galleryWanted = [&host] { galleryWanted(host); };
    routes.galleryPage = [&host](const PageContext& context) {
        std::vector<GalleryPreview> previews;
        for (std::size_t i = 0; i < host.galleryFragments.size(); ++i)
            previews.push_back({allWidgetFamilies[i], host.galleryFragments[i]});
        return galleryPageHtml(previews, context);
    };
    routes.widgetPage = [](std::size_t index, const WidgetFrame& frame, const PageContext& context) {
        return widgetPageHtml(allWidgetFamilies[index], frame, context);
    };
    routes.runToggle = [&host](std::size_t, CompleteTaskIntent intent) {
        host.actions.waiting.push_back(std::move(intent));
        runNextAction(host);
    };
    return routes;
}

std::string openReloads(WidgetHost& host, const HostOptions& options) {
    auto path = options.reloadSocketPath ? options.reloadSocketPath : reloadSocketPath(processPathEnvironment());
    if (!path) return "no runtime directory and no container: reloads by request are off";
    auto socket = openReloadSocket(*path);
    if (!socket) return socket.error() + ": reloads by request are off";
    host.reloadSocket = *socket;
    return {};
}

}  // namespace

HostServices providerServices(HttpEngine& engine, const ContainerFolder& container) {
    HostServices services;
    TasksProvider provider{engine, container};
    services.placeholder = [] { return TasksProvider::placeholder(HostContext{}); };
    services.snapshot = [provider](BackgroundTasks& tasks, bool isPreview, std::function<void(TasksEntry)> done) {
        provider.getSnapshot(HostContext{isPreview}, tasks, std::move(done));
    };
    services.timeline = [provider](BackgroundTasks& tasks, std::function<void(Timeline)> done) {
        provider.getTimeline(HostContext{}, tasks, std::move(done));
    };
    services.perform = [&engine, container](const CompleteTaskIntent& intent) {
        return intent.perform(engine, container);
    };
    return services;
}

std::expected<HostHandle, std::string> startHost(const HostOptions& options, HostServices services) {
    auto host = std::make_unique<WidgetHost>();
    host->services = std::move(services);
    host->gallerySnapshotWait = options.gallerySnapshotWait;
    host->board.draw = [](const TasksEntry& entry, std::size_t index, const std::vector<CompleteTaskIntent>& on) {
        return drawEntry(entry, index, on, Drawing::live);
    };
    resetBoard(host->board, allWidgetFamilies.size());
    host->outcomes.assign(allWidgetFamilies.size(), std::string{upToDateOutcome});
    for (std::size_t i = 0; i < allWidgetFamilies.size(); ++i) showEntry(host->board, i, host->services.placeholder());
    host->schedule.assign(allWidgetFamilies.size(), ScheduledWidget{});

    auto alarm = openWallAlarm();
    if (!alarm) return std::unexpected(alarm.error());
    host->alarm = *alarm;
    HostSite site;
    site.board = &host->board;
    site.routes = pageRoutes(*host);
    site.secret = makeHostSecret();
    site.run = makeHostSecret().substr(0, 16);
    auto server = openPageServer(std::move(site), options.port, options.limits);
    if (!server) {
        closeWallAlarm(host->alarm);
        return std::unexpected(server.error());
    }
    host->server = std::move(*server);

    auto loop = EventLoop::create();
    if (!loop) {
        closeWallAlarm(host->alarm);
        return std::unexpected(loop.error());
    }
    host->loop = std::move(*loop);

    HostHandle handle;
    handle.url = pageServerUrl(pageServerPort(*host->server));
    handle.reloadSocketNotice = openReloads(*host, options);
    host->loop->start({pageServerPart(*host->server), schedulerPart(*host), reloadPart(*host), galleryPart(*host)});
    handle.host = std::move(host);
    return handle;
}

void stopHost(HostHandle& handle) {
    if (!handle.host) return;
    auto& host = *handle.host;
    if (host.loop) host.loop->stop();  // its parts end on its thread: nothing is served or posted to any more
    host.tasks.stopAndWait();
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
