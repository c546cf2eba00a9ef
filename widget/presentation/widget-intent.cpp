/*
 * Converts between the complete-task intent and the toolkit's generic one, where taskId comes
 * first and columnId second. Both directions share the constants below, so what one writes the
 * other recognises.
 */
#include "widget/presentation/widget-intent.h"

namespace {

constexpr std::string_view intentType = "CompleteTaskIntent";
constexpr std::string_view taskIdName = "taskId";
constexpr std::string_view columnIdName = "columnId";

}  // namespace

ui::Intent toolkitIntent(const CompleteTaskIntent& intent) {
    return ui::Intent{std::string{intentType},
                      {{std::string{taskIdName}, intent.taskId}, {std::string{columnIdName}, intent.columnId}}};
}

std::optional<CompleteTaskIntent> completeTaskIntent(const ui::Intent& intent) {
    // The count is tested before the indexing below, which needs both entries to exist.
    if (intent.type != intentType || intent.parameters.size() != 2) return std::nullopt;
    const auto& taskId = intent.parameters[0];
    const auto& columnId = intent.parameters[1];
    if (taskId.name != taskIdName || columnId.name != columnIdName) return std::nullopt;
    return CompleteTaskIntent{taskId.value, columnId.value};
}
