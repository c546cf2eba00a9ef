#pragma once
// The smallest task record the widget keeps: an id and a title on one board of one workspace, with
// no due date, colour or done column unless a test sets them.

#include <string>

#include "widget/records/widget-task.h"

[[nodiscard]] inline WidgetTask bareTask(std::string id, std::string title = "Задача",
                                         std::string boardName = "Доска") {
    WidgetTask task;
    task.id = std::move(id);
    task.title = std::move(title);
    task.boardId = "b";
    task.boardName = std::move(boardName);
    task.workspaceId = "w";
    return task;
}
