#pragma once
// Board colours: the eight named colour keys the backend stores on a board, or a "#RRGGBB" text.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "widget/records/widget-task.h"
#include "widget/organisation/color.h"

struct BoardColorName {
    std::string_view name;
    std::string_view hex;
};

inline constexpr std::array<BoardColorName, 8> boardColors{{
    {"label-red", "#EF4444"},
    {"label-orange", "#F97316"},
    {"label-amber", "#F59E0B"},
    {"label-green", "#22C55E"},
    {"label-teal", "#14B8A6"},
    {"label-blue", "#3B82F6"},
    {"label-violet", "#8B5CF6"},
    {"label-pink", "#EC4899"},
}};

// The table's hex for a name (case-sensitive); else the name itself when it is "#" and six more
// user-perceived characters; else nothing.
[[nodiscard]] std::optional<std::string> boardColorHex(std::optional<std::string_view> name);

// The task's board colour; nothing when the caller should use its own fallback.
[[nodiscard]] std::optional<QueltColor> taskBoardColor(const WidgetTask& task);
