#include "widget/presentation/timer-strip.h"

#include "widget/organisation/quelt-link.h"
#include "widget/presentation/quelt-link-view.h"
#include "widget/presentation/time-of-day.h"

using namespace ui;

namespace {

Element status(const WidgetTimer& timer, const Environment& environment) {
    if (timer.awaySince)
        return conditional(
            true, text("Нет активности с " + shortTimeOfDay(*timer.awaySince, environment.calendar, environment.locale))
                      .font(Font::system(11, FontWeight::medium))
                      .foregroundStyle(colors::orange)
                      .lineLimit(1));
    return conditional(false, timerText(timer.countedSince)
                                  .font(Font::system(12, FontWeight::semibold).monospacedDigits())
                                  .foregroundStyle(HierarchyLevel::secondary)
                                  .multilineTextAlignment(TextAlignment::trailing)
                                  .fixedSize()
                                  .layoutPriority(1));
}

}  // namespace

Element TimerStrip::body(const Environment& environment) const {
    std::vector<Element> row;
    // The red dot is decoration: the link's label says what the strip is.
    row.push_back(filledShape(ShapeKind::circle, colors::red).frame(FixedFrame{7, 7, align::center}));
    row.push_back(text(timer.cardTitle.empty() ? "Задача недоступна" : timer.cardTitle)
                      .font(Font::system(12, FontWeight::medium))
                      .foregroundStyle(HierarchyLevel::primary)
                      .lineLimit(1));
    row.push_back(spacer(4));
    row.push_back(status(timer, environment).accessibilityPair("timer", AccessibilityPairRole::description));
    Element strip = hstack(VerticalAlignment::center, 6, std::move(row))
                        .padding(edges::horizontal, 8)
                        .frame(FixedFrame{std::nullopt, timerStripHeight, align::center})
                        .background(filledRoundedRectangle(7, true, colors::secondary.opacity(0.1)), align::center);
    // Named by the task it runs on, the title unchanged (an empty one too); the status it shows
    // (the live time, or since when nobody is at work) is its description.
    return QueltLinkView{QueltLink::timer(timer), std::move(strip)}
        .body(environment)
        .accessibilityLabel("Идёт таймер: " + timer.cardTitle)
        .accessibilityPair("timer", AccessibilityPairRole::described);
}
