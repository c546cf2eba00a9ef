#pragma once
// The strip that shows the running timer: a red dot, the card's title, and either the live
// counted time or, during an automatic pause, since when the user has been away.

#include "widget/records/widget-timer.h"
#include "widget/presentation/toolkit/view-toolkit.h"

struct TimerStrip {
    WidgetTimer timer;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

inline constexpr double timerStripHeight = 24;
