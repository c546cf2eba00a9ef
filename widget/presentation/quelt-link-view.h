#pragma once
// The wrapper through which every tap target opens the application: a link to `destination`
// around `content`, or `content` alone when the widget does not render links.

#include <string>

#include "widget/presentation/toolkit/view-toolkit.h"

struct QueltLinkView {
    std::string destination;
    ui::Element content;

    [[nodiscard]] ui::Element body(const ui::Environment& environment) const;
};
