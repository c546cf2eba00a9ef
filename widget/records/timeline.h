#pragma once
// What the widget host passes to the provider and gets back from it.

#include <vector>

#include "widget/time/instant.h"
#include "widget/records/tasks-entry.h"

// The only part of the host's context the provider reads.
struct HostContext {
    bool isPreview = false;  // a gallery preview rather than a placed widget
};

// A timeline with the reload policy "after": the host asks again at or after `reloadAfter`.
struct Timeline {
    std::vector<TasksEntry> entries;
    Instant reloadAfter;

    friend bool operator==(const Timeline&, const Timeline&) = default;
};
