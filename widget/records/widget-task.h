#pragma once
// One task assigned to the user, as the widget shows it. Identity in lists is `id`.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "widget/time/instant.h"

struct WidgetTask {
    std::string id;
    std::string title;
    std::optional<Instant> dueAt;
    std::string boardId;
    std::string boardName;
    std::optional<std::string> boardColor;  // exactly as the backend sends it
    std::string workspaceId;
    std::optional<std::string> doneColumnId;

    friend bool operator==(const WidgetTask&, const WidgetTask&) = default;
};

template <>
struct std::hash<WidgetTask> {
    std::size_t operator()(const WidgetTask& task) const noexcept;
};
