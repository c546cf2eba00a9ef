#pragma once
// The widget host: drives the declared widget's provider for its placed widgets (one per family)
// and the gallery, draws every entry, serves the pages, runs each toggle action as soon as it is
// clicked, and reloads the timeline on a request through the reload socket. One refresh round
// feeds every family, and rounds run only while a widget is shown. One event loop thread owns all
// of its state; provider calls and actions run as background tasks that post their results to it.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "widget/actions/complete-task-intent.h"
#include "widget/backend/http-engine.h"
#include "widget/records/container.h"
#include "widget/refresh/background-tasks.h"
#include "widget/records/quelt-error.h"
#include "widget/records/tasks-entry.h"
#include "widget/records/timeline.h"
#include "widget/host/page-server.h"

// What the host calls; the real ones are the provider's and the action's, tests bring their own.
// `snapshot` and `timeline` start their work as tasks of `tasks` and return at once; their
// completion may come on any thread. `perform` runs on a task of the host's and may block.
struct HostServices {
    std::function<TasksEntry()> placeholder;
    std::function<void(BackgroundTasks& tasks, bool isPreview, std::function<void(TasksEntry)>)> snapshot;
    std::function<void(BackgroundTasks& tasks, std::function<void(Timeline)>)> timeline;
    std::function<QueltResult<void>(const CompleteTaskIntent&)> perform;
};

// The provider's and the action's, on the engine and the container folder that the program's edge
// made and handed down; both must outlive the host.
[[nodiscard]] HostServices providerServices(HttpEngine& engine, const ContainerFolder& container);

struct HostOptions {
    int port = 0;                                           // 0: any free port
    std::optional<std::string> reloadSocketPath;            // absent: the usual place, if any
    std::chrono::milliseconds gallerySnapshotWait{10'000};  // then a preview shows the placeholder
    PageServerLimits limits;
};

struct WidgetHost;

struct HostHandle {
    std::unique_ptr<WidgetHost> host;
    std::string url;                 // "http://127.0.0.1:<port>/"
    std::string reloadSocketNotice;  // why reloads by request are off, when they are

    HostHandle();
    HostHandle(HostHandle&&) noexcept;
    HostHandle& operator=(HostHandle&&) noexcept;
    ~HostHandle();  // stops the host if still running
};

[[nodiscard]] std::expected<HostHandle, std::string> startHost(const HostOptions& options, HostServices services);
// Ends the loop (pages, streams, the reload socket), then stops the provider's tasks and the
// running actions and waits for them.
void stopHost(HostHandle& handle);
