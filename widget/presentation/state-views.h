#pragma once
// The views that stand in for a task list: the state view fills the widget when there is no list
// (signed out, or no connection and no cache); the all-done view when the list is empty.

#include <string>

#include "widget/presentation/toolkit/view-toolkit.h"

struct StateView {
    std::string systemImage;
    std::string title;
    std::string text;
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};

struct AllDoneView {
    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};
