#pragma once
// The brand's colours.

#include "widget/organisation/color.h"

struct Brand {
    // Close to #FF6805: the widget title, the new-task button, the completion control.
    [[nodiscard]] static const QueltColor& accent();
};
