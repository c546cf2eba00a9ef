#pragma once
// The running timer, ready for display. Both instants are on the local clock. Memory only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "widget/time/instant.h"

struct WidgetTimer {
    std::string cardId;
    std::string cardTitle;
    std::string boardId;
    std::string workspaceId;
    Instant countedSince;              // worked time at local t is t - countedSince
    std::optional<Instant> awaySince;  // start of the open automatic pause

    friend bool operator==(const WidgetTimer&, const WidgetTimer&) = default;
};

template <>
struct std::hash<WidgetTimer> {
    std::size_t operator()(const WidgetTimer& timer) const noexcept;
};
