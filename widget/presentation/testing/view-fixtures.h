#pragma once
// Helpers for the presentation's tests: fixed clocks and tasks, and lookups in element trees.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "widget/time/calendar.h"
#include "widget/records/widget-task.h"
#include "widget/presentation/toolkit/view-toolkit.h"

namespace testing_support {

// Europe/Moscow, the zone every presentation test draws in.
[[nodiscard]] Calendar moscow();
// A local wall-clock time in Moscow.
[[nodiscard]] Instant moscowTime(int year, int month, int day, int hour = 0, int minute = 0);
// Wednesday 12 March 2025, 14:00 in Moscow.
[[nodiscard]] Instant wednesdayAfternoon();

[[nodiscard]] WidgetTask task(std::string id, std::optional<Instant> dueAt, bool withDoneColumn = true);
[[nodiscard]] std::vector<WidgetTask> tasksDue(int count, std::optional<Instant> dueAt,
                                               const std::string& idPrefix = "t");

[[nodiscard]] ui::Environment environment(WidgetFamily family, bool rendersLinks = true);

// Every element of the tree in document order (children only; backgrounds are modifiers).
[[nodiscard]] std::vector<const ui::Element*> findAll(const ui::Element& root,
                                                      const std::function<bool(const ui::Element&)>& match);

template <class NodeType>
[[nodiscard]] std::vector<const ui::Element*> findNodes(const ui::Element& root) {
    return findAll(root, [](const ui::Element& e) { return std::holds_alternative<NodeType>(e.node); });
}

template <class ModifierType>
[[nodiscard]] const ModifierType* findModifier(const ui::Element& element) {
    for (const auto& modifier : element.modifiers)
        if (auto* found = std::get_if<ModifierType>(&modifier)) return found;
    return nullptr;
}

// Every modifier of a type on the element, innermost first.
template <class ModifierType>
[[nodiscard]] std::vector<const ModifierType*> findModifiers(const ui::Element& element) {
    std::vector<const ModifierType*> found;
    for (const auto& modifier : element.modifiers)
        if (auto* one = std::get_if<ModifierType>(&modifier)) found.push_back(one);
    return found;
}

// The strings of every text and label in document order (timers as "<timer>").
[[nodiscard]] std::vector<std::string> texts(const ui::Element& root);
// The text or label element showing exactly `string`.
[[nodiscard]] const ui::Element* textElement(const ui::Element& root, const std::string& string);
// Destinations of every link in document order.
[[nodiscard]] std::vector<std::string> linkDestinations(const ui::Element& root);

}  // namespace testing_support
