#include "widget/host/widget-host.h"

#include <cstdio>

#include "widget/records/sample-tasks.h"
#include "widget/host/host-guard.h"
#include "widget/host/reload-burst.h"
#include "widget/host/reload-socket.h"
#include "widget/host/timeline-scheduler.h"
#include "widget/host/wall-alarm.h"
#include "widget/host/widget-outcome.h"
#include "widget/host/widget-pages.h"
#include "widget/presentation/entry-html.h"
#include "widget/presentation/my-tasks-widget.h"

namespace {

// The widget the extension declares drives the host: its provider, its entry view (through the
// entry's drawing) and its families.
using HostedWidget = QueltWidgets::Widget;
constexpr auto& hostedFamilies = HostedWidget::supportedFamilies;

// The gallery's snapshot under way: gallery requests that come meanwhile wait for the same one.
// The provider's snapshot is the same for every family, so one feeds the four previews.
struct GalleryRound {
    bool underWay = false;
    std::uint64_t number = 0;
    LoopClock::time_point deadline;  // then the previews show the placeholder
};

}  // namespace

// Everything but `tasks` and `loop` is touched only on the loop's thread once the loop runs.
struct WidgetHost {
    HostServices services;
    std::chrono::milliseconds gallerySnapshotWait{};
    WidgetBoard board;
    RefreshSchedule schedule;
    // A page was served, or a click's action ended, since the schedule last looked: the family is
    // shown, even when no stream of it is open, and a due round is fetched for it.
    bool asked = false;
    std::optional<BoardClock::time_point> nextFailureDrop;
    WallAlarm alarm;
    ReloadSocket reloadSocket;
    ReloadBurst burst;
    GalleryRound gallery;
    std::vector<std::string> galleryFragments;  // the previews last drawn
    PageServerPtr server;
    BackgroundTasks tasks;
    std::unique_ptr<EventLoop> loop;
    std::string outcome{upToDateOutcome};  // the last round's, said on stderr when it changes
};

namespace {

// The placeholder's made-up tasks are a picture: drawn without a live toggle, so that nothing in
// it can run an action against the user's real backend.
[[nodiscard]] bool isSampleEntry(const TasksEntry& entry) {
    auto* tasks = std::get_if<TasksContent>(&entry.content);
    return tasks && tasks->tasks == sampleTasks();
}

enum class Drawing { live, preview };

DrawnWidget drawEntry(const TasksEntry& entry, std::size_t index, const ToggleLooks& looks, Drawing drawing) {
    // Zone and locale are read for every drawing: a change of zone (travel) shows at the next one.
    auto environment = ui::Environment::current(hostedFamilies[index]);
    EntryHtmlOptions options;
    options.cspNonce = std::string{fragmentNonceSlot};  // each page puts its own nonce there
    // A preview sits under the gallery's own heading, and is a picture.
    options.headingLevel = drawing == Drawing::preview ? 2 : 1;
    options.togglesOn = looks.on;
    options.togglesFailed = looks.failed;
    options.liveToggles = drawing == Drawing::live && !isSampleEntry(entry);
    auto fragment = renderEntryFragment(entry, environment, options);
    DrawnWidget drawn{std::move(fragment.html), {}};
    for (auto& toggle : fragment.toggles) drawn.toggles.push_back(std::move(toggle.intent));
    return drawn;
}

// ---- timelines -----------------------------------------------------------------------------

// A page or stream of some family is open, or a page was just served: the widgets are shown.
// Another user's connection or another site's request never gets this far.
[[nodiscard]] bool somethingShown(const WidgetHost& host) { return host.asked || openStreams(*host.server) > 0; }

// One line when the outcome of the rounds or its cause changes, so that an outage shows once,
// not every 15 minutes.
void noteOutcome(WidgetHost& host, const TasksEntry& entry) {
    auto outcome = entryOutcome(entry);
    if (auto line = outcomeChangeLine(HostedWidget::kind, host.outcome, outcome))
        std::fprintf(stderr, "%s\n", line->c_str());
    host.outcome = std::move(outcome);
}

// Where a round's timeline arrives: every family shows it (each drawn by its own rules), and the
// next round waits for its reload instant.
void timelineArrived(WidgetHost& host, TimelineUpdate update) {
    noteOutcome(host, update.entry);
    for (std::size_t i = 0; i < hostedFamilies.size(); ++i) showEntry(host.board, i, update.entry);
    finishRound(host.schedule, update.reloadAfter);
}

void askForTimeline(WidgetHost& host) {
    host.services.timeline(host.tasks, [&host](Timeline timeline) {
        TasksEntry entry = timeline.entries.empty() ? TasksEntry{instantNow(), UnavailableContent{}, std::nullopt}
                                                    : std::move(timeline.entries.front());
        TimelineUpdate update{std::move(entry), timeline.reloadAfter};
        host.loop->post([&host, update = std::move(update)]() mutable { timelineArrived(host, std::move(update)); });
    });
}

LoopPart schedulerPart(WidgetHost& host) {
    auto wait = [&host] {
        LoopWait waits;
        bool shown = somethingShown(host);
        // With nothing shown no alarm is set: the host sleeps, and the next page finds the round due.
        auto at = shown ? nextReloadInstant(host.schedule) : std::nullopt;
        if (auto armed = armWallAlarm(host.alarm, at); !armed)
            std::fprintf(stderr, "quelt-widgets: %s\n", armed.error().c_str());
        waits.fds.push_back(pollfd{host.alarm.fd, POLLIN, 0});
        if (shown && roundDue(host.schedule, instantNow())) waits.until = LoopClock::now();
        return waits;
    };
    auto run = [&host](std::span<const pollfd> ready) {
        if (!ready.empty() && ready[0].revents) takeWallAlarm(host.alarm);
        bool shown = somethingShown(host);
        host.asked = false;
        if (takeDueRound(host.schedule, instantNow(), shown)) askForTimeline(host);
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
        if (endBurstIfDue(host.burst, now)) requestReload(host.schedule);
        if (ready.empty() || !ready[0].revents || !drainReloadRequests(host.reloadSocket)) return;
        if (onReloadRequest(host.burst, now)) requestReload(host.schedule);
    };
    return LoopPart{wait, run, [&host] { closeReloadSocket(host.reloadSocket); }};
}

// ---- the gallery ---------------------------------------------------------------------------

void finishGallery(WidgetHost& host, const TasksEntry& entry) {
    host.gallery.underWay = false;
    host.galleryFragments.clear();
    for (std::size_t i = 0; i < hostedFamilies.size(); ++i)
        host.galleryFragments.push_back(drawEntry(entry, i, {}, Drawing::preview).html);
    answerWaitingGalleries(*host.server);
}

void snapshotArrived(WidgetHost& host, std::uint64_t round, TasksEntry entry) {
    auto& gallery = host.gallery;
    if (!gallery.underWay || gallery.number != round) return;  // too late: that round showed the placeholder
    finishGallery(host, entry);
}

// Gallery requests that come together share one snapshot.
void galleryWanted(WidgetHost& host) {
    auto& gallery = host.gallery;
    if (gallery.underWay) return;
    gallery.underWay = true;
    ++gallery.number;
    gallery.deadline = LoopClock::now() + host.gallerySnapshotWait;
    host.services.snapshot(host.tasks, true, [&host, round = gallery.number](TasksEntry entry) {
        host.loop->post(
            [&host, round, entry = std::move(entry)]() mutable { snapshotArrived(host, round, std::move(entry)); });
    });
}

LoopPart galleryPart(WidgetHost& host) {
    auto wait = [&host] {
        LoopWait waits;
        if (host.gallery.underWay) waits.until = host.gallery.deadline;
        return waits;
    };
    auto run = [&host](std::span<const pollfd>) {
        if (host.gallery.underWay && LoopClock::now() >= host.gallery.deadline)
            finishGallery(host, host.services.placeholder());
    };
    return LoopPart{wait, run, {}};
}

// ---- toggle actions ------------------------------------------------------------------------

void actionEnded(WidgetHost& host, const CompleteTaskIntent& intent, const QueltResult<void>& outcome) {
    if (!outcome) std::fprintf(stderr, "%s\n", failedActionLine(intent, outcome.error()).c_str());
    auto now = BoardClock::now();
    finishToggle(host.board, intent, outcome, now);
    host.nextFailureDrop = dropShownFailures(host.board, now);
    // What the action changed shows in every widget, so the next round is due; the page that
    // clicked is shown.
    requestReload(host.schedule);
    host.asked = true;
}

// Each action runs as soon as it is clicked, on a task of its own: a completion never waits for
// another's (the engine's connection limit and request limits still hold for each).
void runAction(WidgetHost& host, CompleteTaskIntent intent) {
    host.tasks.start([&host, intent = std::move(intent)](std::stop_token) {
        auto outcome = host.services.perform(intent);
        host.loop->post([&host, intent, outcome = std::move(outcome)] { actionEnded(host, intent, outcome); });
    });
}

// A failed click says so in its row for a while, then the row is drawn without it.
LoopPart failuresPart(WidgetHost& host) {
    auto wait = [&host] {
        LoopWait waits;
        waits.until = host.nextFailureDrop;
        return waits;
    };
    auto run = [&host](std::span<const pollfd>) {
        auto now = BoardClock::now();
        if (host.nextFailureDrop && *host.nextFailureDrop <= now)
            host.nextFailureDrop = dropShownFailures(host.board, now);
    };
    return LoopPart{wait, run, {}};
}

PageServerRoutes pageRoutes(WidgetHost& host) {
    PageServerRoutes routes;
    for (auto family : hostedFamilies) routes.widgetNames.emplace_back(familyName(family));
    routes.galleryWanted = [&host] { galleryWanted(host); };
    routes.galleryPage = [&host](const PageContext& context) {
        std::vector<GalleryPreview> previews;
        for (std::size_t i = 0; i < host.galleryFragments.size(); ++i)
            previews.push_back({hostedFamilies[i], host.galleryFragments[i]});
        return galleryPageHtml(previews, context);
    };
    // A page is answered at once from the current frame; a due round follows, and its stream
    // brings the update.
    routes.widgetPage = [&host](std::size_t index, const WidgetFrame& frame, const PageContext& context) {
        host.asked = true;
        return widgetPageHtml(hostedFamilies[index], frame, context);
    };
    routes.runToggle = [&host](std::size_t, CompleteTaskIntent intent) { runAction(host, std::move(intent)); };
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
    using Provider = HostedWidget::Provider;
    Provider provider{engine, container};
    services.placeholder = [] { return Provider::placeholder(HostContext{}); };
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
    host->board.draw = [](const TasksEntry& entry, std::size_t index, const ToggleLooks& looks) {
        return drawEntry(entry, index, looks, Drawing::live);
    };
    resetBoard(host->board, hostedFamilies.size());
    for (std::size_t i = 0; i < hostedFamilies.size(); ++i) showEntry(host->board, i, host->services.placeholder());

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
    host->loop->start({pageServerPart(*host->server), schedulerPart(*host), reloadPart(*host), galleryPart(*host),
                       failuresPart(*host)});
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
