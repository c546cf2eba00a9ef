#pragma once
// The widget's action as a toggle carries it through the view toolkit, and back: the toolkit
// compares and prints intents as plain values; the host runs the CompleteTaskIntent.

#include <optional>

#include "widget/actions/complete-task-intent.h"
#include "widget/presentation/toolkit/view-toolkit.h"

// {"CompleteTaskIntent", [taskId, columnId]}.
[[nodiscard]] ui::Intent toolkitIntent(const CompleteTaskIntent& intent);

// The intent a toggle carries, when it is a complete-task intent with both of its parameters.
[[nodiscard]] std::optional<CompleteTaskIntent> completeTaskIntent(const ui::Intent& intent);
