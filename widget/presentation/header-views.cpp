/*
 * Assembles the parts above a task list as element trees: the title, the summary line, the group
 * headings and the button for a new task. ListHeader puts the first two in a column with the
 * button beside them, and hands the environment down, since the button's link depends on it. The
 * bodies only read their fields, so they can be called again for each drawing.
 */
#include "widget/presentation/header-views.h"

#include <string>

#include "widget/organisation/quelt-link.h"
#include "widget/organisation/task-count-noun.h"
#include "widget/presentation/presentation-colors.h"
#include "widget/presentation/quelt-link-view.h"

using namespace ui;

Element WidgetTitle::body(const Environment&) const {
    return text("Мои задачи")
        .font(Font::system(size, FontWeight::bold))
        .foregroundStyle(brandAccent())
        .widgetAccentable()
        .lineLimit(1)
        .accessibilityHeading();
}

Element SummaryLine::body(const Environment&) const {
    Element chosen = [&] {
        // Checked in order: no tasks, then overdue or due today, and the plain total only when
        // neither applies. With 5 tasks, 2 overdue and 3 today, the line reads 2 просрочено · 3 на
        // сегодня and the 5 is left out.
        if (summary.total == 0) return text("Задач нет");
        if (summary.overdue != 0 || summary.today != 0) {
            std::vector<Element> parts;
            // Red sits on this part alone, inside the secondary style that is put on the whole
            // line below.
            parts.push_back(optionalContent(
                summary.overdue >= 1 ? std::optional{interpolatedText(std::to_string(summary.overdue) + " просрочено")
                                                         .foregroundStyle(colors::red)}
                                     : std::nullopt));
            // The dot needs a count on both sides; with only one of them it would dangle.
            parts.push_back(
                optionalContent(summary.overdue >= 1 && summary.today >= 1 ? std::optional{text("·")} : std::nullopt));
            parts.push_back(optionalContent(
                summary.today >= 1 ? std::optional{interpolatedText(std::to_string(summary.today) + " на сегодня")}
                                   : std::nullopt));
            return hstack(VerticalAlignment::center, 4, std::move(parts));
        }
        return interpolatedText(std::to_string(summary.total) + " " + std::string{taskCountNoun(summary.total)});
    }();
    // Applied to whichever form was chosen, so the three share font, colour and line limit.
    return std::move(chosen)
        .font(Font::system(11, FontWeight::medium))
        .foregroundStyle(HierarchyLevel::secondary)
        .lineLimit(1);
}

Element ListHeader::body(const Environment& environment) const {
    std::vector<Element> titles;
    titles.push_back(WidgetTitle{15}.body(environment));
    titles.push_back(SummaryLine{summary}.body(environment));
    std::vector<Element> row;
    row.push_back(vstack(HorizontalAlignment::leading, 1, std::move(titles)));
    row.push_back(spacer(8));
    row.push_back(AddTaskButton{26}.body(environment));
    return hstack(VerticalAlignment::center, std::nullopt, std::move(row));
}

std::string_view groupTitle(DueBucket bucket) {
    switch (bucket) {
    case DueBucket::overdue:
        return "Просрочено";
    case DueBucket::today:
        return "Сегодня";
    case DueBucket::week:
        return "До конца недели";
    case DueBucket::later:
        return "Позже";
    case DueBucket::none:
        return "Без срока";
    }
    return "Без срока";
}

Element GroupHeader::body(const Environment&) const {
    bool overdue = bucket == DueBucket::overdue;
    std::vector<Element> parts;
    parts.push_back(optionalContent(overdue ? std::optional{image("exclamationmark.circle.fill").font(Font::system(10))}
                                            : std::nullopt));
    parts.push_back(text(std::string{groupTitle(bucket)}).font(Font::system(11, FontWeight::semibold)));
    // Heading, colour and frame are put on the row, so they cover the symbol and the title alike.
    return hstack(VerticalAlignment::center, 4, std::move(parts))
        .accessibilityHeading(2)
        .foregroundStyle(overdue ? colors::red : colors::secondary)
        .frame(FixedFrame{std::nullopt, 18, align::bottomLeading})
        .padding(edges::leading, 6);
}

Element AddTaskButton::body(const Environment& environment) const {
    // The glyph scales with the button: 12 in a circle of 24, 13 in one of 26.
    Element plus = image("plus")
                       .font(Font::system(0.5 * size, FontWeight::bold))
                       .foregroundStyle(colors::white)
                       .frame(FixedFrame{size, size, align::center})
                       .background(filledShape(ShapeKind::circle, brandAccent()), align::center)
                       .widgetAccentable();
    // The label goes on what the link view returns, so it names the link, or the bare plus where
    // links are off.
    return QueltLinkView{QueltLink::newTask(), std::move(plus)}.body(environment).accessibilityLabel("Новая задача");
}
