/*
 * Draws one task as a row of three separate targets: a completion toggle, the title with a line
 * below it, and a due chip. The title and the chip go through the link wrapper, to the task and to
 * its quick edit, while the toggle carries an intent with the task and its done column. The task's
 * id ties the toggle to the title for accessibility. A failed completion is shown inside the row,
 * in the place of the board label.
 */
#include "widget/presentation/task-row.h"

#include "widget/organisation/board-color.h"
#include "widget/organisation/due-label.h"
#include "widget/organisation/quelt-link.h"
#include "widget/presentation/completion-failure.h"
#include "widget/presentation/presentation-colors.h"
#include "widget/presentation/quelt-link-view.h"
#include "widget/presentation/widget-intent.h"

using namespace ui;

namespace {

// The order of the frames matters: the shape is first held to 20 points and then centred in a
// 28-point square. Swapped, the outer size would be 20.
Element inSquares(Element shape) {
    return std::move(shape).frame(FixedFrame{20, 20, align::center}).frame(FixedFrame{28, 28, align::center});
}

struct ChipLook {
    const char* symbol;
    Color color;
    FontWeight weight;
    double backgroundOpacity;
};

// Only today's tone uses the brand accent; overdue is red and the other two are secondary. The
// return after the switch covers a value outside the four tones and gives the same look as an
// empty date.
ChipLook chipLook(DueTone tone) {
    switch (tone) {
    case DueTone::overdue:
        return {"exclamationmark", colors::red, FontWeight::semibold, 0.14};
    case DueTone::today:
        return {"sun.max.fill", brandAccent(), FontWeight::semibold, 0.14};
    case DueTone::normal:
        return {"calendar", colors::secondary, FontWeight::medium, 0.14};
    case DueTone::empty:
        return {"plus", colors::secondary, FontWeight::medium, 0.08};
    }
    return {"plus", colors::secondary, FontWeight::medium, 0.08};
}

}  // namespace

Element TaskRow::body(const Environment& environment) const {
    std::vector<Element> titleLines;
    // The id is the key that pairs this title with the toggle, which takes the described role
    // under the same id.
    titleLines.push_back(text(task.title)
                             .font(Font::system(13, FontWeight::medium))
                             .foregroundStyle(HierarchyLevel::primary)
                             .lineLimit(1)
                             .accessibilityPair(task.id, AccessibilityPairRole::description));
    // The failure note takes the second line whether or not the project is shown, so a compact row
    // gains a line that it otherwise lacks.
    if (failure)
        titleLines.push_back(FailedCompletionNote{task, *failure}.body(environment));
    else
        titleLines.push_back(
            optionalContent(showsProject ? std::optional{ProjectLabel{task}.body(environment)} : std::nullopt));
    // The unlimited width lets the title take the space left over, which pushes the chip to the
    // trailing edge. The content shape makes the empty part beside a short title belong to the
    // link.
    Element titleArea = vstack(HorizontalAlignment::leading, 2, std::move(titleLines))
                            .frame(maxFrame(infinity, std::nullopt, align::leading))
                            .contentShape(ShapeKind::rectangle);

    // Only the title area is wrapped. The toggle and the chip stay siblings of this link, so each
    // keeps its own action.
    Element titleLink = QueltLinkView{QueltLink::task(task), std::move(titleArea)}.body(environment);
    std::vector<Element> row;
    row.push_back(CompleteToggle{task}.body(environment));
    row.push_back(std::move(titleLink));
    row.push_back(DueChip{task, now}.body(environment));
    // The height depends on `showsProject` alone, so a failure note appearing or going away does
    // not shift the rows below.
    return hstack(VerticalAlignment::center, 6, std::move(row))
        .frame(FixedFrame{std::nullopt, showsProject ? taskRowHeightWithProject : taskRowHeight, align::center})
        .invalidatableContent();
}

Element DueChip::body(const Environment& environment) const {
    // The calendar decides which day the due date falls on relative to `now`, and the tone that
    // comes back selects the look.
    auto label = dueLabel(task.dueAt, now, environment.calendar);
    auto look = chipLook(label.tone);
    std::vector<Element> parts;
    parts.push_back(image(look.symbol).font(Font::system(9, FontWeight::bold)));
    parts.push_back(text(label.text).font(Font::system(11, look.weight)));
    // The fill is the text colour at the look's opacity, for instance red at 0.14 for an overdue
    // task.
    Shape capsule{ShapeKind::capsule, 0, true, ShapePaint::fill, look.color.opacity(look.backgroundOpacity), 0};
    Element chip = hstack(VerticalAlignment::center, 3, std::move(parts))
                       .foregroundStyle(look.color)
                       .padding(edges::horizontal, 7)
                       .frame(FixedFrame{std::nullopt, 20, align::center})
                       .background(Element{capsule, {}, {}}, align::center)
                       .lineLimit(1)
                       .fixedSize();
    // The label is added after wrapping, so it lands on the link, or on the chip itself where
    // links are not rendered.
    return QueltLinkView{QueltLink::quickEdit(task), std::move(chip)}
        .body(environment)
        .accessibilityLabel("Срок: " + label.text + ". Изменить срок и статус");
}

// The visible note is a short text for the kind of error, while the announcement also gets the
// task's title. Its key joins the task id and the error name, so a different error on the same
// task gives a different key.
Element FailedCompletionNote::body(const Environment&) const {
    return text(std::string{failedCompletionNote(error)})
        .font(Font::system(11, FontWeight::medium))
        .foregroundStyle(colors::red)
        .lineLimit(1)
        .accessibilityAnnouncement("failed-" + task.id + "-" + std::string{queltErrorName(error)},
                                   failedCompletionAnnouncement(task.title, error));
}

// A missing or unrecognised board colour leaves the dot secondary, and the board name is drawn
// either way.
Element ProjectLabel::body(const Environment&) const {
    auto board = taskBoardColor(task);
    std::vector<Element> parts;
    parts.push_back(filledShape(ShapeKind::circle, board ? toolkitColor(*board) : colors::secondary)
                        .frame(FixedFrame{6, 6, align::center}));
    parts.push_back(
        text(task.boardName).font(Font::system(11)).foregroundStyle(HierarchyLevel::secondary).lineLimit(1));
    return hstack(VerticalAlignment::center, 4, std::move(parts));
}

Element CompleteToggle::body(const Environment&) const {
    // Without a done column there is nothing to complete the task into, so a faint ring is drawn
    // with no intent. It goes through the same squares, which keeps the titles aligned between
    // rows.
    if (!task.doneColumnId) return inSquares(strokeBorderShape(ShapeKind::circle, colors::secondary.opacity(0.3), 1.5));
    // The toggle starts as off and receives both faces at once, so the on look exists before
    // anything is clicked.
    CompleteToggleStyle style;
    // Every toggle has the same name; the task's title, as its description, says which task it completes.
    return intentToggle(toolkitIntent(CompleteTaskIntent{task.id, *task.doneColumnId}), false, "Отметить выполненной",
                        style.body(false), style.body(true))
        .accessibilityPair(task.id, AccessibilityPairRole::described);
}

// The disc goes in before the checkmark because later layers lie on top; reversed, it would cover
// the mark.
Element CompleteToggleStyle::body(bool isOn) const {
    std::vector<Element> layers;
    if (isOn) {
        layers.push_back(filledShape(ShapeKind::circle, brandAccent()));
        layers.push_back(image("checkmark").font(Font::system(10, FontWeight::heavy)).foregroundStyle(colors::white));
    } else {
        layers.push_back(strokeBorderShape(ShapeKind::circle, colors::secondary.opacity(0.6), 1.5));
    }
    // The content shape is applied after the squares, so it spans the full 28 points and not just
    // the drawn circle of 20.
    return inSquares(zstack(align::center, std::move(layers))).contentShape(ShapeKind::rectangle);
}
