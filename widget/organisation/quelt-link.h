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

#include "widget/data/widget-task.h"
#include "widget/data/widget-timer.h"

struct QueltLink {
    // "quelt://my-tasks": the user's task list.
    static const std::string& myTasks();
    // "quelt://new-task": the new-task form.
    static const std::string& newTask();

    // quelt://<first segment>/<other segments>?board=<boardId>&workspace=<workspaceId>, the
    // route split at "/" with empty segments dropped. Callers pass "task/" + id for a task and
    // "task/" + id + "/quick" for its quick editor.
    static std::string url(std::string_view route, const WidgetTask& task);

    // quelt://task/<cardId>?board=<boardId>&workspace=<workspaceId>; slashes in cardId stay.
    static std::string timer(const WidgetTimer& timer);
};
