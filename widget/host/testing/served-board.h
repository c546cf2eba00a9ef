#pragma once
// A page server on a board of the test's, running in an event loop of its own, as the host runs
// it. The board belongs to the loop once it runs: the test reaches it through onLoop.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "widget/host/event-loop.h"
#include "widget/host/page-server.h"

struct ServedBoard {
    WidgetBoard board;
    PageServerPtr server;
    std::unique_ptr<EventLoop> loop;
    int port = 0;

    // Opens the server on `routes` (its gallery answers at once unless the routes say otherwise).
    [[nodiscard]] bool start(PageServerRoutes routes, std::string secret, PageServerLimits limits = {}) {
        if (!routes.galleryWanted) routes.galleryWanted = [this] { answerWaitingGalleries(*server); };
        HostSite site;
        site.board = &board;
        site.routes = std::move(routes);
        site.secret = std::move(secret);
        site.run = "run1";
        auto opened = openPageServer(std::move(site), 0, limits);
        if (!opened) {
            ADD_FAILURE() << opened.error();
            return false;
        }
        server = std::move(*opened);
        port = pageServerPort(*server);
        auto created = EventLoop::create();
        if (!created) {
            ADD_FAILURE() << created.error();
            return false;
        }
        loop = std::move(*created);
        loop->start({pageServerPart(*server)});
        return true;
    }

    void stop() {
        if (loop) loop->stop();
        loop.reset();
        server.reset();
    }

    // Runs `job` on the loop's thread and waits for it.
    template <typename Job>
    auto onLoop(Job job) -> decltype(job()) {
        std::packaged_task<decltype(job())()> task{std::move(job)};
        auto result = task.get_future();
        loop->post([&task] { task(); });
        return result.get();
    }

    void show(std::size_t index, TasksEntry entry) {
        onLoop([&] { showEntry(board, index, std::move(entry)); });
    }
    [[nodiscard]] WidgetFrame frame(std::size_t index) {
        return onLoop([&] { return currentFrame(board, index); });
    }
    [[nodiscard]] std::string hostHeader() const { return "127.0.0.1:" + std::to_string(port); }
};
