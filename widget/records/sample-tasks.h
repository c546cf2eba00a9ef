#pragma once
// Six made-up tasks for the placeholder and for previews without a session, spread over every
// due-date group around the moment they are first asked for. Built once; the same list for the
// rest of the process's life, even after midnight.

#include <vector>

#include "widget/records/widget-task.h"

[[nodiscard]] const std::vector<WidgetTask>& sampleTasks();
