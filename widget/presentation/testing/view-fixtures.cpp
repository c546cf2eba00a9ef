/*
 * Provides fixed Moscow times, ready-made tasks and environments, and searches over element trees.
 * The searches share one depth-first walk through findAll, so their results come in the same
 * order. They return pointers into the tree that was passed in, so the tree must outlive them and
 * must not be changed meanwhile.
 */
#include "widget/presentation/testing/view-fixtures.h"

#include "widget/organisation/testing/test-clock.h"

namespace testing_support {

// If the zone cannot be loaded this becomes UTC, and the wall-clock times below then name instants
// three hours later than intended.
Calendar moscow() { return Calendar::named("Europe/Moscow").value_or(Calendar::utc()); }

Instant moscowTime(int year, int month, int day, int hour, int minute) {
    return localTime(moscow(), year, month, day, hour, minute);
}

Instant wednesdayAfternoon() { return moscowTime(2025, 3, 12, 14, 0); }

WidgetTask task(std::string id, std::optional<Instant> dueAt, bool withDoneColumn) {
    WidgetTask t = taskDue(std::move(id), dueAt);
    t.boardId = "b1";
    t.boardColor = "label-blue";
    t.workspaceId = "w1";
    // Without a done column the row draws a plain circle instead of a toggle, which is what tests
    // of missing toggles rely on.
    if (withDoneColumn) t.doneColumnId = "done";
    return t;
}

std::vector<WidgetTask> tasksDue(int count, std::optional<Instant> dueAt, const std::string& idPrefix) {
    std::vector<WidgetTask> out;
    // Ids count from 1: a count of 3 with the prefix "t" gives t1, t2 and t3.
    for (int i = 0; i < count; ++i) out.push_back(task(idPrefix + std::to_string(i + 1), dueAt));
    return out;
}

ui::Environment environment(WidgetFamily family, bool rendersLinks) {
    return ui::Environment{family, rendersLinks, moscow(), "ru_RU"};
}

namespace {
void walk(const ui::Element& element, const std::function<bool(const ui::Element&)>& match,
          std::vector<const ui::Element*>& out) {
    // The parent is added before its children, which gives document order.
    if (match(element)) out.push_back(&element);
    for (const auto& child : element.children) walk(child, match, out);
}
}  // namespace

std::vector<const ui::Element*> findAll(const ui::Element& root, const std::function<bool(const ui::Element&)>& match) {
    std::vector<const ui::Element*> out;
    walk(root, match, out);
    return out;
}

std::vector<std::string> texts(const ui::Element& root) {
    std::vector<std::string> out;
    for (const auto* element : findAll(root, [](const ui::Element& e) {
             return std::holds_alternative<ui::Text>(e.node) || std::holds_alternative<ui::Label>(e.node);
         })) {
        // A timer's text depends on when it is drawn, so a fixed placeholder stands in for it.
        if (auto* text = std::get_if<ui::Text>(&element->node))
            out.push_back(text->kind == ui::TextKind::timer ? "<timer>" : text->string);
        else
            out.push_back(std::get<ui::Label>(element->node).title);
    }
    return out;
}

const ui::Element* textElement(const ui::Element& root, const std::string& string) {
    auto found = findAll(root, [&](const ui::Element& e) {
        if (auto* text = std::get_if<ui::Text>(&e.node)) return text->string == string;
        if (auto* label = std::get_if<ui::Label>(&e.node)) return label->title == string;
        return false;
    });
    // With several matches the first in document order wins; none gives null.
    return found.empty() ? nullptr : found.front();
}

std::vector<std::string> linkDestinations(const ui::Element& root) {
    std::vector<std::string> out;
    for (const auto* element : findNodes<ui::Link>(root)) out.push_back(std::get<ui::Link>(element->node).destination);
    return out;
}

}  // namespace testing_support
