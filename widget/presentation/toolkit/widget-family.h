#pragma once
// The four size families a widget is drawn in, with the size of each and the content margins the
// host leaves around the widget's content. The layouts and the renderer both read these numbers.

#include <array>
#include <optional>
#include <string_view>

enum class WidgetFamily { small, medium, large, extraLarge };

inline constexpr std::array<WidgetFamily, 4> allWidgetFamilies{WidgetFamily::small, WidgetFamily::medium,
                                                               WidgetFamily::large, WidgetFamily::extraLarge};

struct FamilySize {
    double width = 0;
    double height = 0;
};

// The widget's whole frame, in points.
[[nodiscard]] constexpr FamilySize familySize(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::small:
        return {170, 170};
    case WidgetFamily::medium:
        return {364, 170};
    case WidgetFamily::large:
        return {364, 382};
    case WidgetFamily::extraLarge:
        return {766, 382};
    }
    return {170, 170};
}

inline constexpr double widgetContentMargin = 16;

// What the frame leaves for the content inside the margins.
[[nodiscard]] constexpr FamilySize familyContentSize(WidgetFamily family) {
    auto size = familySize(family);
    return {size.width - 2 * widgetContentMargin, size.height - 2 * widgetContentMargin};
}

// "small", "medium", "large", "extraLarge": the command line's and the page's names.
[[nodiscard]] constexpr std::string_view familyName(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::small:
        return "small";
    case WidgetFamily::medium:
        return "medium";
    case WidgetFamily::large:
        return "large";
    case WidgetFamily::extraLarge:
        return "extraLarge";
    }
    return "small";
}

[[nodiscard]] constexpr std::optional<WidgetFamily> familyFromName(std::string_view name) {
    for (auto family : allWidgetFamilies)
        if (familyName(family) == name) return family;
    return std::nullopt;
}
