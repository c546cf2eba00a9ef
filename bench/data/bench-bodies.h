#pragma once
// Backend answers of realistic size for benchmarks: `workspaces` workspaces of `perWorkspace`
// tasks each, with Russian titles, colours, done columns and mixed due dates.

#include <string>
#include <vector>

#include "widget/backend/testing/fake-backend.h"

inline std::string benchTaskItem(int workspace, int index) {
    std::string id = "w" + std::to_string(workspace) + "-t" + std::to_string(index);
    std::string extra = R"(,"boardColor":"label-blue","doneColumn":{"id":"done-)" + std::to_string(workspace) +
                        R"(","name":"Готово"},"title2":"ignored")";
    std::string due;
    if (index % 5 != 4) {
        int day = 1 + (index * 7 + workspace) % 28;
        int hour = (index * 3 + workspace) % 24;
        due = "2025-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T" +
              std::string(hour < 10 ? "0" : "") + std::to_string(hour) + ":30:00.250Z";
    }
    std::string item = taskItem(id, due, extra);
    // A title of typical length rather than the test helper's short one.
    auto at = item.find("\"title\":\"");
    item.insert(at + 9, "Подготовить отчёт по проекту и согласовать с командой ");
    return item;
}

inline std::string benchTasksBody(int workspace, int perWorkspace) {
    std::vector<std::string> items;
    for (int i = 0; i < perWorkspace; ++i) items.push_back(benchTaskItem(workspace, i));
    return tasksBody(items);
}

inline std::vector<std::string> benchWorkspaceIds(int workspaces) {
    std::vector<std::string> ids;
    for (int i = 0; i < workspaces; ++i) ids.push_back("ws-" + std::to_string(i));
    return ids;
}
