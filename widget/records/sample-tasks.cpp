/*
 * Builds a fixed list of placeholder records: a helper fills in the ids they share, and a
 * function-local static keeps the list that its initialiser makes on the first call.
 */
#include "widget/records/sample-tasks.h"

#include <optional>
#include <string>

namespace {

// A fixed length in seconds, so 2 * day is 172800 whatever the local clock does in between.
constexpr double day = 86400;

WidgetTask sampleTask(std::string id, std::string title, std::optional<Instant> dueAt, std::string boardName,
                      std::string boardColor) {
    return WidgetTask{
        .id = std::move(id),
        .title = std::move(title),
        .dueAt = dueAt,
        .boardId = "b",
        .boardName = std::move(boardName),
        .boardColor = std::move(boardColor),
        .workspaceId = "w",
        .doneColumnId = "c",
    };
}

}  // namespace

const std::vector<WidgetTask>& sampleTasks() {
    static const std::vector<WidgetTask> tasks = [] {
        // The clock is read once, so tasks 2 and 3 get exactly the same due time and the other
        // dated tasks lie whole days from it.
        Instant t = instantNow();
        return std::vector<WidgetTask>{
            sampleTask("1", "Сверстать лендинг", t - 2 * day, "Сайт", "label-blue"),
            sampleTask("2", "Созвон с клиентом", t, "Продажи", "label-green"),
            sampleTask("3", "Подготовить отчёт за неделю", t, "Финансы", "label-amber"),
            sampleTask("4", "Обновить документацию", t + 2 * day, "Продукт", "label-violet"),
            sampleTask("5", "Ревью задач спринта", t + 9 * day, "Продукт", "label-violet"),
            sampleTask("6", "Разобрать входящие", std::nullopt, "Общее", "label-teal"),
        };
    }();
    return tasks;
}
