#pragma once
// Links of the application's "quelt" scheme. A link is URL text; the shell hands it to the app.
//
// Every component is percent-encoded (%XX, upper-case) so that no identifier leaves its component:
//   path segment: kept are unreserved characters and ! $ ' ( ) * + , ; : @
//   query value:  kept are unreserved characters and ! $ ' ( ) * , ; : @ /
//                 ("+" is encoded too, since form decoding reads it as a space)
//   host:         kept are unreserved characters and the sub-delims; bytes of non-ASCII text are
//                 encoded; any other ASCII character cannot be in a host name, so such a route
//                 gives myTasks instead.
// Everything else (space, "?", "#", "&", "=", "%", controls, non-ASCII bytes) is encoded.

#include <string>
#include <string_view>

#include "widget/records/widget-task.h"
#include "widget/records/widget-timer.h"

struct QueltLink {
    // "quelt://my-tasks": the user's task list.
    [[nodiscard]] static const std::string& myTasks();
    // "quelt://new-task": the new-task form.
    [[nodiscard]] static const std::string& newTask();

    // quelt://<first segment>/<other segments>?board=<boardId>&workspace=<workspaceId>, the
    // route split at "/" with empty segments dropped. A segment of "." or ".." has its dots
    // encoded (%2E) here and in the timer link, so that no reader takes it for a step in place or up.
    [[nodiscard]] static std::string url(std::string_view route, const WidgetTask& task);

    // quelt://task/<id>?board=<boardId>&workspace=<workspaceId>: the task link, url("task/" + id).
    // The slashes of the id stay in the path, as the shell's router reads it; like every route,
    // it loses its empty segments ("a//b" gives task/a/b, "/a/" gives task/a); an empty id gives
    // the path "/" alone.
    [[nodiscard]] static std::string task(const WidgetTask& task);
    // quelt://task/<id>/quick?…: the quick editor of the task's due date and status,
    // url("task/" + id + "/quick"); an empty id gives quelt://task/quick?….
    [[nodiscard]] static std::string quickEdit(const WidgetTask& task);

    // quelt://task/<cardId>?board=<boardId>&workspace=<workspaceId>; the card id is not split: its
    // slashes stay, empty segments included.
    [[nodiscard]] static std::string timer(const WidgetTimer& timer);
};
