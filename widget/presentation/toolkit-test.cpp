/*
 * Tests the layers beneath and after the views: the JSON form of a tree, the layout arithmetic,
 * time and locale text, symbols, and the HTML made from trees. The HTML cases build a tree, either
 * by hand or through TasksWidgetEntryView, render it with renderWidgetFragment and search the
 * resulting string. The fragment also returns the toggle bindings, whose indexes have to agree
 * with the attributes in the markup. Since the checks look for exact substrings, attribute order
 * and escaping are part of what they pin down.
 */
#include <gtest/gtest.h>

#include <regex>

#include "widget/presentation/html-renderer.h"
#include "widget/presentation/layout-metrics.h"
#include "widget/presentation/testing/view-fixtures.h"
#include "widget/presentation/symbol-svg.h"
#include "widget/presentation/tasks-widget-view.h"
#include "widget/presentation/time-of-day.h"
#include "widget/presentation/tree-json.h"

namespace {

using namespace testing_support;
using namespace ui;

TEST(TreeJson, StableDocumentedForm) {
    auto tree = vstack(HorizontalAlignment::leading, 2,
                       {text("a").font(Font::system(11, FontWeight::medium)).foregroundStyle(HierarchyLevel::secondary),
                        spacer(0),
                        filledShape(ShapeKind::circle, colors::red.opacity(0.5))
                            .frame(FixedFrame{7, 7, align::center})
                            .frame(maxFrame(infinity, std::nullopt, align::topLeading))})
                    .widgetUrl("quelt://my-tasks");
    // The entire string is compared, so key order counts as well. Modifiers stand in the order
    // they were applied and before the children, an element without modifiers has no such key,
    // unset frame sizes are written as null, and infinity becomes a string because JSON has no
    // number for it.
    EXPECT_EQ(
        treeJsonText(tree),
        R"({"type":"vstack","alignment":"leading","spacing":2,"modifiers":[{"type":"widgetURL","url":"quelt://my-tasks"}],)"
        R"("children":[{"type":"text","kind":"verbatim","text":"a","modifiers":[{"type":"font","size":11,"weight":"medium",)"
        R"("design":"standard","monospacedDigit":false},{"type":"foregroundStyle","style":{"hierarchy":"secondary"}}]},)"
        R"({"type":"spacer","minLength":0},{"type":"shape","shape":"circle","paint":"fill","style":{"named":"red","opacity":0.5},)"
        R"("modifiers":[{"type":"frame","width":7,"height":7,"alignment":"center"},{"type":"flexibleFrame","minWidth":null,)"
        R"("idealWidth":null,"maxWidth":"infinity","minHeight":null,"idealHeight":null,"maxHeight":null,"alignment":"topLeading"}]}]})");
}

TEST(TreeJson, AccessibilityHeadingAndPair) {
    auto tree = text("a").accessibilityHeading().accessibilityPair("t1", AccessibilityPairRole::description);
    // A heading has no data of its own, so its type is all that is written, while a pair also
    // carries its key and role.
    EXPECT_EQ(treeJsonText(tree),
              R"({"type":"text","kind":"verbatim","text":"a","modifiers":[{"type":"accessibilityHeading"},)"
              R"({"type":"accessibilityPair","key":"t1","role":"description"}]})");
}

TEST(TreeJson, StringsAreValidJsonUtf8) {
    // Each byte that cannot be part of valid UTF-8 becomes one U+FFFD: two for the overlong slash,
    // three for the surrogate. Quotes, backslashes and control characters are escaped, while valid
    // Cyrillic and four-byte characters pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"a\xff", "a\xEF\xBF\xBD"},                                // stray byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong slash
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"ё\"\\\n\x01", "ё\\\"\\\\\\n\\u0001"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(treeJsonText(text(input)), R"({"type":"text","kind":"verbatim","text":")" + expected + "\"}");
    // Fractions are written in their short form, without a tail of binary rounding digits.
    EXPECT_EQ(treeJsonText(spacer(0.408)), R"({"type":"spacer","minLength":0.408})");
}

TEST(LayoutMetrics, LineHeightsAndFixedHeights) {
    EXPECT_EQ(lineHeight(11), 13);
    EXPECT_EQ(lineHeight(13), 16);
    EXPECT_EQ(lineHeight(15), 18);
    auto stack =
        vstack(HorizontalAlignment::leading, 1, {text("a").font(Font::system(15)), text("b").font(Font::system(11))});
    // 18 for the size 15 line, 1 of spacing and 13 for the size 11 line make 32; vertical padding
    // of 2 on both sides then makes 36.
    EXPECT_EQ(fixedHeight(stack), 32);
    EXPECT_EQ(fixedHeight(std::move(stack).padding(edges::vertical, 2)), 36);
    // A spacer stretches along its stack's axis, so a vstack holding one has no fixed height. In
    // an hstack it stretches sideways only, and the text's 16 remains.
    EXPECT_EQ(fixedHeight(vstack(HorizontalAlignment::leading, 0, {text("a"), spacer(0)})), std::nullopt);
    EXPECT_EQ(fixedHeight(hstack(VerticalAlignment::center, 0, {text("a"), spacer(0)})), 16);
    // Text that may take one or two lines has no height known in advance.
    EXPECT_EQ(fixedHeight(text("a").lineLimit(2)), std::nullopt);
}

TEST(ElapsedTimerText, MinutesUnderAnHourHoursAbove) {
    // Times before the start are held at zero and fractions are cut, not rounded, so 59.9 stays
    // 0:59. At 3600 the form gains an hours field: 3725 is 1 hour, 2 minutes and 5 seconds. Hours
    // do not wrap at a day, as 108000 seconds give 30:00:00.
    const std::pair<double, const char*> cases[] = {
        {-5, "0:00"},    {0, "0:00"},       {59.9, "0:59"},    {61, "1:01"},
        {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {36000 * 3, "30:00:00"}};
    for (auto [seconds, expected] : cases) EXPECT_EQ(elapsedTimerText(seconds), expected) << seconds;
}

TEST(TimeOfDay, ShortStyleOfTheLocaleOnTheCalendarsWallClock) {
    Instant at = moscowTime(2025, 3, 12, 14, 5);
    EXPECT_EQ(shortTimeOfDay(at, moscow(), "ru_RU"), "14:05");
    // The gap before PM is U+202F, a narrow no-break space, so an ordinary space in the
    // expectation would not match.
    EXPECT_EQ(shortTimeOfDay(at, moscow(), "en_US"), "2:05\u202FPM");
    // 14:05 in Moscow is 11:05 UTC, which is 20:05 in Tokyo; the Russian locale keeps the 24-hour
    // form.
    EXPECT_EQ(shortTimeOfDay(at, *Calendar::named("Asia/Tokyo"), "ru_RU"), "20:05");
    // across a daylight-saving change the calendar alone decides the hour
    auto berlin = *Calendar::named("Europe/Berlin");
    EXPECT_EQ(shortTimeOfDay(instantFromUnix(1743296400), berlin, "de_DE"), "03:00");  // 2025-03-30 01:00 UTC
}

TEST(TimeOfDay, LocaleFromTheEnvironmentVariables) {
    // The first non-empty argument wins, from left to right. The encoding after the dot and the
    // modifier after the at sign are cut off, and both "C" and three empty values give
    // en_US_POSIX.
    EXPECT_EQ(localeFromPosix("", "", "ru_RU.UTF-8"), "ru_RU");
    EXPECT_EQ(localeFromPosix("de_DE.UTF-8@euro", "", "ru_RU.UTF-8"), "de_DE");
    EXPECT_EQ(localeFromPosix("", "en_GB.UTF-8", "ru_RU.UTF-8"), "en_GB");
    EXPECT_EQ(localeFromPosix("", "", "C.UTF-8"), "en_US_POSIX");
    EXPECT_EQ(localeFromPosix("", "", ""), "en_US_POSIX");
}

TEST(Symbols, EveryNameTheViewsUseIsDrawn) {
    for (const char* name :
         {"checkmark.circle.fill", "checkmark", "plus", "exclamationmark", "exclamationmark.circle.fill",
          "sun.max.fill", "calendar", "wifi.slash", "person.crop.circle.badge.exclamationmark"})
        EXPECT_TRUE(isKnownSymbol(name)) << name;
    EXPECT_FALSE(isKnownSymbol("star"));
    // An unknown name still yields a drawing, recognisable by its dashed stroke, rather than an
    // empty string.
    EXPECT_NE(symbolSvg("star", FontWeight::regular).find("stroke-dasharray"), std::string::npos);
}

TEST(HtmlEscaping, EveryMarkupCharacter) {
    EXPECT_EQ(escaped("<a href=\"x\" onclick='y'>&</a>"),
              "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    // The explicit length keeps the NUL inside the string, which would otherwise end at "a"; the
    // renderer replaces it with U+FFFD. The expected literal is split because a "b" directly after
    // \xBD would be read as another hex digit.
    EXPECT_EQ(escaped(std::string{"a\0b", 3}),
              "a\xEF\xBF\xBD"
              "b");
}

// A tasks entry whose titles, board and timer try to break out of the markup.
TasksEntry hostileEntry() {
    Instant now = wednesdayAfternoon();
    // The values aim at different places in the markup: the id closes a quoted attribute and its
    // tag, the title opens elements, the board name closes a style block, and the timer's title
    // ends an attribute to add another.
    auto t = task("x\"><script>alert(1)</script>", now);
    t.title = "<script>alert('t')</script><img src=x onerror=alert(2)>";
    t.boardName = "</style><style>*{display:none}</style>";
    t.boardColor = "#<b>12";
    t.doneColumnId = "\"><b>";
    WidgetTimer timer{"c", "\" onmouseover=\"alert(3)", "b", "w", now - 10, std::nullopt};
    return TasksEntry{now, TasksContent{{t}, std::nullopt}, timer};
}

TEST(HtmlRenderer, UntrustedTextCannotAddMarkup) {
    // Layouts show different fields of the entry, so the same checks run on each family.
    for (auto family : allWidgetFamilies) {
        auto tree = TasksWidgetEntryView{hostileEntry()}.body(environment(family));
        auto html = renderWidgetFragment(tree, family, HtmlOptions{}).html;
        EXPECT_EQ(html.find("<script"), std::string::npos) << familyName(family);
        EXPECT_EQ(html.find("<img"), std::string::npos);
        EXPECT_EQ(html.find("</style><style>"), std::string::npos);
        // Looks for the raw quote: the title's words may appear, but only with the quote escaped,
        // so that it cannot end the attribute.
        EXPECT_EQ(html.find("\" onmouseover"), std::string::npos);
        EXPECT_EQ(html.find("<b>"), std::string::npos);
        // Styling goes through classes in the style block. A nonce in a content security policy
        // covers style elements but not style attributes, so one of these would be ignored under
        // such a policy.
        EXPECT_EQ(html.find(" style="), std::string::npos);
    }
}

TEST(HtmlRenderer, WidgetBoxLinksTogglesAndNonce) {
    Instant now = wednesdayAfternoon();
    auto tasks = tasksDue(3, now);
    // The middle task loses its toggle, so toggle indexes and task positions differ: t3 is the
    // third row but has toggle index 1.
    tasks[1].doneColumnId.reset();
    TasksEntry entry{now, TasksContent{tasks, std::nullopt}, std::nullopt};
    auto tree = TasksWidgetEntryView{entry}.body(environment(WidgetFamily::large));
    HtmlOptions options;
    options.cspNonce = "n0nce";
    // A toggle is matched by its intent, here the task id together with the done column, and not
    // by its index.
    options.togglesOn = {CompleteTaskIntent{"t3", "done"}};
    auto fragment = renderWidgetFragment(tree, WidgetFamily::large, options);
    const auto& html = fragment.html;

    EXPECT_TRUE(html.starts_with("<div class=\"qw-widget qw-background "));
    EXPECT_NE(html.find("data-family=\"large\""), std::string::npos);
    EXPECT_NE(html.find("<style nonce=\"n0nce\">"), std::string::npos);
    EXPECT_NE(html.find("width:364px;height:382px;"), std::string::npos);
    EXPECT_NE(html.find("<a class=\"qw-widget-url\" href=\"quelt://my-tasks\""), std::string::npos);
    // The ampersand between the query parameters is escaped, since the link stands in an HTML
    // attribute.
    EXPECT_NE(html.find("href=\"quelt://task/t1?board=b1&amp;workspace=w1\""), std::string::npos);
    EXPECT_NE(html.find("aria-label=\"Срок: Сегодня. Изменить срок и статус\""), std::string::npos);

    ASSERT_EQ(fragment.toggles.size(), 2u);
    EXPECT_EQ(fragment.toggles[0], (ToggleBinding{0, CompleteTaskIntent{"t1", "done"}}));
    EXPECT_EQ(fragment.toggles[1], (ToggleBinding{1, CompleteTaskIntent{"t3", "done"}}));
    EXPECT_NE(html.find("<button class=\"qw-toggle "), std::string::npos);
    EXPECT_NE(html.find("data-toggle-index=\"0\" aria-pressed=\"false\""), std::string::npos);
    EXPECT_NE(html.find("data-toggle-index=\"1\" aria-pressed=\"true\""), std::string::npos);
    EXPECT_NE(html.find("aria-label=\"Отметить выполненной\""), std::string::npos);
    // exactly the row of the toggle that is on is pending
    std::regex pending{"qw-pending"};
    // Counts over the whole fragment, style block included, so the class name may occur once in
    // total.
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), pending), std::sregex_iterator()), 1);
    EXPECT_EQ(html.find(" style="), std::string::npos);
}

TEST(HtmlRenderer, APictureHasNoLiveToggle) {
    Instant now = wednesdayAfternoon();
    TasksEntry entry{now, TasksContent{tasksDue(3, now), std::nullopt}, std::nullopt};
    auto tree = TasksWidgetEntryView{entry}.body(environment(WidgetFamily::large));
    HtmlOptions options;
    options.liveToggles = false;
    options.togglesOn = {CompleteTaskIntent{"t1", "done"}};  // nothing can be on in a picture
    auto fragment = renderWidgetFragment(tree, WidgetFamily::large, options);
    EXPECT_TRUE(fragment.toggles.empty());
    EXPECT_EQ(fragment.html.find("<button"), std::string::npos);
    EXPECT_EQ(fragment.html.find("data-toggle-index"), std::string::npos);
    EXPECT_EQ(fragment.html.find("qw-pending"), std::string::npos);
    // The off look is still drawn, one per task, as in the live widget.
    auto live = renderWidgetFragment(tree, WidgetFamily::large, HtmlOptions{});
    // The same tree rendered with default options has three bindings, which proves that the
    // picture left out toggles that were really there.
    EXPECT_EQ(live.toggles.size(), 3u);
}

TEST(HtmlRenderer, HeadingsDescriptionsAndLabelledShapes) {
    CompleteTaskIntent intent{"t", "done"};
    // Each call makes a new toggle with the same intent, so the two can be told apart only by
    // their order in the tree.
    auto toggle = [&] { return intentToggle(intent, false, "Отметить", spacer(0), spacer(0)); };
    auto tree = vstack(HorizontalAlignment::leading, 0,
                       {text("Мои задачи").accessibilityHeading(),
                        toggle().accessibilityPair("k\" x", AccessibilityPairRole::described),
                        text("A").accessibilityPair("k\" x", AccessibilityPairRole::description),
                        toggle().accessibilityPair("k\" x", AccessibilityPairRole::described),
                        text("B").accessibilityPair("k\" x", AccessibilityPairRole::description),
                        filledShape(ShapeKind::circle, colors::red).accessibilityLabel("Точка")});
    HtmlOptions options;
    // Sets the tag for the title to h2; the last render below leaves the option alone and gets h1.
    options.headingLevel = 2;
    auto html = renderWidgetFragment(tree, WidgetFamily::medium, options).html;
    EXPECT_NE(html.find(">Мои задачи</h2>"), std::string::npos);
    EXPECT_NE(html.find("role=\"img\" aria-label=\"Точка\""), std::string::npos);
    // The nth toggle of a key is described by the nth text of that key; ids are plain tokens.
    std::regex describedBy{"aria-describedby=\"([^\"]*)\""}, id{" id=\"([^\"]*)\""};
    // The id pattern starts with a space so that it does not match attributes whose names merely
    // end in "id".
    std::vector<std::string> controls, texts;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), describedBy); it != std::sregex_iterator(); ++it)
        controls.push_back((*it)[1]);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), id); it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[1]);
    ASSERT_EQ(controls.size(), 2u);
    // Both lists are in document order, so equality means that the first toggle points to "A" and
    // the second to "B".
    EXPECT_EQ(controls, texts);
    EXPECT_NE(controls[0], controls[1]);
    for (const auto& value : controls)
        EXPECT_TRUE(std::regex_match(value, std::regex{"qw-medium-[0-9a-z-]+"})) << value;
    // Another family on the same page never shares an id.
    auto other = renderWidgetFragment(tree, WidgetFamily::large, HtmlOptions{}).html;
    // The family is part of the id, as in the qw-medium- prefix matched above, and this keeps the
    // two renders apart.
    EXPECT_EQ(other.find(controls[0]), std::string::npos);
    EXPECT_NE(other.find(">Мои задачи</h1>"), std::string::npos);
}

TEST(HtmlRenderer, OnlyQueltLinksOpen) {
    auto tree = vstack(HorizontalAlignment::leading, 0,
                       {link("javascript:alert(1)", text("a")), link("quelt://new-task", text("b"))});
    auto html = renderWidgetFragment(tree, WidgetFamily::small, HtmlOptions{}).html;
    // The refused address must be missing from the output altogether, not just from an href.
    EXPECT_EQ(html.find("javascript:"), std::string::npos);
    EXPECT_NE(html.find("href=\"quelt://new-task\""), std::string::npos);
}

TEST(HtmlRenderer, LiveTimerStartsFromTheRenderTime) {
    Instant now = wednesdayAfternoon();
    HtmlOptions options;
    // Fixing the render time makes the elapsed text predictable: a start 3725 seconds earlier
    // shows as 1:02:05.
    options.now = now;
    auto html = renderWidgetFragment(timerText(now - 3725), WidgetFamily::small, options).html;
    // The attribute holds Unix time in milliseconds; the cast gives std::to_string an integer, so
    // no decimals are written.
    auto expectedSince = std::to_string(static_cast<long long>(unixFromInstant(now - 3725) * 1000));
    EXPECT_NE(html.find("data-timer-since=\"" + expectedSince + "\">1:02:05<"), std::string::npos);
}

TEST(HtmlRenderer, ClassNamesDependOnlyOnTheirDeclarations) {
    // The two trees differ in text, spacing, position and family but share one font declaration.
    // The class name captured from the first must therefore turn up in the second, which would
    // fail if names came from a counter or from the place in the tree.
    auto a = renderWidgetFragment(vstack(HorizontalAlignment::leading, 0, {text("x").font(Font::system(11))}),
                                  WidgetFamily::small, HtmlOptions{})
                 .html;
    auto b =
        renderWidgetFragment(vstack(HorizontalAlignment::leading, 4, {spacer(0), text("y").font(Font::system(11))}),
                             WidgetFamily::medium, HtmlOptions{})
            .html;
    std::smatch match;
    // Captures the name, a "q" and ten characters, from the rule itself, so the test does not
    // depend on its exact value.
    ASSERT_TRUE(std::regex_search(
        a, match, std::regex{"\\.(q[0-9a-z]{10})\\{display:block;min-width:0;overflow-wrap:anywhere;font-size:11px"}));
    EXPECT_NE(b.find(match[1].str()), std::string::npos);
}

TEST(HtmlPage, PolicyNonceOnEveryInlineElement) {
    PageOptions options;
    options.cspNonce = "abc";
    options.extraScript = "void 0;";
    auto page = renderPage("<p>body</p>", options);
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    EXPECT_NE(page.find("<main class=\"qw-main\"><p>body</p></main>"), std::string::npos);
    // The policy stands in a content attribute, so its single quotes appear in escaped form.
    EXPECT_NE(page.find("content=\"default-src &#39;none&#39;; style-src &#39;nonce-abc&#39;;"), std::string::npos);
    std::regex inlineElement{"<(script|style)([^>]*)>"};
    int count = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), inlineElement); it != std::sregex_iterator();
         ++it, ++count)
        EXPECT_EQ((*it)[2].str(), " nonce=\"abc\"");
    // Fixes the number of inline elements, without which the loop would also pass on a page that
    // had none.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(randomNonce().size(), 24u);
    // Two calls must differ, because a nonce that repeats from page to page no longer ties a
    // script to its own page.
    EXPECT_NE(randomNonce(), randomNonce());
}

}  // namespace
