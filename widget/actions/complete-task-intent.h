#pragma once
// The widget's one action: mark a task done. The completion toggle embeds one, filled with the
// task's id and its board's done column; the host runs `perform` when the toggle is clicked.

#include <string>
#include <string_view>
#include <utility>

#include "widget/backend/http-engine.h"
#include "widget/records/container.h"
#include "widget/records/quelt-error.h"

struct CompleteTaskIntent {
    static constexpr std::string_view title = "Отметить задачу выполненной";
    static constexpr bool isDiscoverable = false;
    static constexpr std::string_view taskIdParameterTitle = "Задача";
    static constexpr std::string_view columnIdParameterTitle = "Статус";

    std::string taskId;  // unset (empty) when made without arguments
    std::string columnId;

    CompleteTaskIntent() = default;
    CompleteTaskIntent(std::string taskIdValue, std::string columnIdValue)
        : taskId(std::move(taskIdValue)), columnId(std::move(columnIdValue)) {}

    // Moves the task into its done column on the backend, then drops every cached task with its
    // id. No session: signedOut, nothing sent. A backend failure comes back unchanged and leaves
    // the cache alone. Parameters left unset fail as unavailable before anything is sent. Every
    // failure carries its cause.
    [[nodiscard]] QueltResult<void> perform(HttpEngine& engine, const ContainerFolder& container) const;

    friend bool operator==(const CompleteTaskIntent&, const CompleteTaskIntent&) = default;
};
