/*
 * Checks the toolkit through its public functions: the JSON form of a tree, the height arithmetic,
 * timer and locale texts, symbols, and the HTML of fragments and whole pages. Most cases build a
 * small tree with the view functions, turn it into text and compare that text whole, by substring
 * or by regular expression. The tests share only the constant widget identity and instant below,
 * so they can run in any order. A deliberate change of the output format has to be made in the
 * expected strings as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "widget/presentation/toolkit/html-renderer.h"
#include "widget/presentation/toolkit/layout-metrics.h"
#include "widget/presentation/toolkit/symbol-svg.h"
#include "widget/presentation/toolkit/tree-json.h"
#include "widget/presentation/toolkit/user-locale.h"

namespace {

using namespace ui;
using testing::HasSubstr;
using testing::Not;

// A widget of the tests' own: the renderer takes everything it shows of a widget from here.
const WidgetIdentity testWidget{"org.example.clock", "Часы <&>", "example:"};

// Wednesday 12 March 2025, 14:00 in Moscow.
constexpr Instant wednesdayAfternoon{763470000};

// Compares the complete text, so member order, omitted members and number format are all pinned
// down. The modifiers of an element come before its children.
TEST(TreeJson, StableDocumentedForm) {
    auto tree = vstack(HorizontalAlignment::leading, 2,
                       {text("a").font(Font::system(11, FontWeight::medium)).foregroundStyle(HierarchyLevel::secondary),
                        spacer(0),
                        filledShape(ShapeKind::circle, colors::red.opacity(0.5))
                            .frame(FixedFrame{7, 7, align::center})
                            .frame(maxFrame(infinity, std::nullopt, align::topLeading))})
                    .widgetUrl("quelt://my-tasks");
    // The two frames of the circle stay separate entries in the order they were applied. A
    // flexible frame lists all six bounds, with null for those not set and the word "infinity" for
    // an open maximum.
    EXPECT_EQ(
        treeJsonText(tree),
        R"({"type":"vstack","alignment":"leading","spacing":2,"modifiers":[{"type":"widgetURL","url":"quelt://my-tasks"}],)"
        R"("children":[{"type":"text","kind":"verbatim","text":"a","modifiers":[{"type":"font","size":11,"weight":"medium",)"
        R"("design":"standard","monospacedDigit":false},{"type":"foregroundStyle","style":{"hierarchy":"secondary"}}]},)"
        R"({"type":"spacer","minLength":0},{"type":"shape","shape":"circle","paint":"fill","style":{"named":"red","opacity":0.5},)"
        R"("modifiers":[{"type":"frame","width":7,"height":7,"alignment":"center"},{"type":"flexibleFrame","minWidth":null,)"
        R"("idealWidth":null,"maxWidth":"infinity","minHeight":null,"idealHeight":null,"maxHeight":null,"alignment":"topLeading"}]}]})");
}

// A heading without a level of its own is written without a "level" member; the test of heading
// levels further down covers the other form.
TEST(TreeJson, AccessibilityHeadingAndPair) {
    auto tree = text("a").accessibilityHeading().accessibilityPair("t1", AccessibilityPairRole::description);
    EXPECT_EQ(treeJsonText(tree),
              R"({"type":"text","kind":"verbatim","text":"a","modifiers":[{"type":"accessibilityHeading"},)"
              R"({"type":"accessibilityPair","key":"t1","role":"description"}]})");
}

TEST(TreeJson, StringsAreValidJsonUtf8) {
    // Each byte that can't be part of a valid sequence gets its own replacement character: two for
    // the overlong slash, three for the surrogate. Valid text outside ASCII, such as the Cyrillic
    // letter and the four-byte emoji, passes through unescaped, while quotes, backslashes and
    // control characters are escaped.
    const std::pair<std::string, std::string> cases[] = {
        {"a\xff", "a\xEF\xBF\xBD"},                                // stray byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong slash
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"ё\"\\\n\x01", "ё\\\"\\\\\\n\\u0001"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(treeJsonText(text(input)), R"({"type":"text","kind":"verbatim","text":")" + expected + "\"}");
    // A decimal fraction has to come out as it was typed, without the extra digits of its binary
    // value.
    EXPECT_EQ(treeJsonText(spacer(0.408)), R"({"type":"spacer","minLength":0.408})");
}

TEST(LayoutMetrics, LineHeightsAndFixedHeights) {
    // The products are 13.2, 15.6 and 18, so both directions of rounding are covered.
    EXPECT_EQ(lineHeight(11), 13);
    EXPECT_EQ(lineHeight(13), 16);
    EXPECT_EQ(lineHeight(15), 18);
    auto stack =
        vstack(HorizontalAlignment::leading, 1, {text("a").font(Font::system(15)), text("b").font(Font::system(11))});
    // Size 15 gives 18 and size 11 gives 13; with one gap of 1 the sum is 32. Padding of 2 above
    // and below then makes 36. The second check moves the stack away, so it has to be the last
    // use.
    EXPECT_EQ(fixedHeight(stack), 32);
    EXPECT_EQ(fixedHeight(std::move(stack).padding(edges::vertical, 2)), 36);
    // The same spacer makes a vertical stack stretch but adds nothing to the height of a
    // horizontal one, which stays at one line of the default size 13.
    EXPECT_EQ(fixedHeight(vstack(HorizontalAlignment::leading, 0, {text("a"), spacer(0)})), std::nullopt);
    EXPECT_EQ(fixedHeight(hstack(VerticalAlignment::center, 0, {text("a"), spacer(0)})), 16);
    EXPECT_EQ(fixedHeight(text("a").lineLimit(2)), std::nullopt);
}

TEST(ElapsedTimerText, MinutesUnderAnHourHoursAbove) {
    // Negative times are shown as zero and fractions are dropped, so 59.9 is still 0:59. The hour
    // form starts at exactly 3600, and hours run on past a day: 108000 seconds are 30:00:00.
    const std::pair<double, const char*> cases[] = {
        {-5, "0:00"},    {0, "0:00"},       {59.9, "0:59"},    {61, "1:01"},
        {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {36000 * 3, "30:00:00"}};
    for (auto [seconds, expected] : cases) EXPECT_EQ(elapsedTimerText(seconds), expected) << seconds;
}

TEST(UserLocale, FromTheEnvironmentVariables) {
    EXPECT_EQ(localeFromPosix("", "", "ru_RU.UTF-8"), "ru_RU");
    // The first argument takes precedence over the third, and both the encoding after the dot and
    // the modifier after the @ are cut off.
    EXPECT_EQ(localeFromPosix("de_DE.UTF-8@euro", "", "ru_RU.UTF-8"), "de_DE");
    // The second argument takes precedence over the third.
    EXPECT_EQ(localeFromPosix("", "en_GB.UTF-8", "ru_RU.UTF-8"), "en_GB");
    EXPECT_EQ(localeFromPosix("", "", "C.UTF-8"), "en_US_POSIX");
    EXPECT_EQ(localeFromPosix("", "", ""), "en_US_POSIX");
}

// The list repeats the names given in the header, so a symbol added there needs an entry here. An
// unknown name still yields an image, recognised by its dashed outline.
TEST(Symbols, EveryNameTheViewsUseIsDrawn) {
    for (const char* name :
         {"checkmark.circle.fill", "checkmark", "plus", "exclamationmark", "exclamationmark.circle.fill",
          "sun.max.fill", "calendar", "wifi.slash", "person.crop.circle.badge.exclamationmark"})
        EXPECT_TRUE(isKnownSymbol(name)) << name;
    EXPECT_FALSE(isKnownSymbol("star"));
    EXPECT_THAT(symbolSvg("star", FontWeight::regular), HasSubstr("stroke-dasharray"));
}

TEST(HtmlEscaping, EveryMarkupCharacter) {
    EXPECT_EQ(escaped("<a href=\"x\" onclick='y'>&</a>"),
              "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    // The explicit length keeps the zero byte inside the string, where a plain literal would end
    // at it. The expected text is split in two because b is a hexadecimal digit and would
    // otherwise be read as part of the escape before it.
    EXPECT_EQ(escaped(std::string{"a\0b", 3}),
              "a\xEF\xBF\xBD"
              "b");
}

// Two toggles and two texts share one key, which holds a quote and a space. Neither may reach the
// ids: a quote would end the attribute, and aria-describedby treats a space as the start of
// another id.
TEST(HtmlRenderer, HeadingsDescriptionsAndLabelledShapes) {
    Intent intent{"Ring", {{"alarm", "a1"}}};
    auto toggle = [&] { return intentToggle(intent, false, "Отметить", spacer(0), spacer(0)); };
    auto tree = vstack(HorizontalAlignment::leading, 0,
                       {text("Мои задачи").accessibilityHeading(),
                        toggle().accessibilityPair("k\" x", AccessibilityPairRole::described),
                        text("A").accessibilityPair("k\" x", AccessibilityPairRole::description),
                        toggle().accessibilityPair("k\" x", AccessibilityPairRole::described),
                        text("B").accessibilityPair("k\" x", AccessibilityPairRole::description),
                        filledShape(ShapeKind::circle, colors::red).accessibilityLabel("Точка")});
    FragmentOptions options;
    options.headingLevel = 2;
    auto html = renderWidgetFragment(tree, testWidget, WidgetFamily::medium, options).html;
    EXPECT_THAT(html, HasSubstr(">Мои задачи</h2>"));
    EXPECT_THAT(html, HasSubstr("role=\"img\" aria-label=\"Точка\""));
    // The nth toggle of a key is described by the nth text of that key; ids are plain tokens.
    std::regex describedBy{"aria-describedby=\"([^\"]*)\""}, id{" id=\"([^\"]*)\""};
    std::vector<std::string> controls, texts;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), describedBy); it != std::sregex_iterator(); ++it)
        controls.push_back((*it)[1]);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), id); it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[1]);
    // A failed ASSERT ends the test here, so controls[0] and controls[1] below are read only if
    // they exist.
    ASSERT_EQ(controls.size(), 2u);
    // Both lists are in document order, so equality means that the first toggle points to the
    // first text and the second toggle to the second. It also means that no other element of the
    // fragment carries an id.
    EXPECT_EQ(controls, texts);
    EXPECT_NE(controls[0], controls[1]);
    for (const auto& value : controls)
        EXPECT_TRUE(std::regex_match(value, std::regex{"qw-medium-[0-9a-z-]+"})) << value;
    // Another family on the same page never shares an id.
    auto other = renderWidgetFragment(tree, testWidget, WidgetFamily::large, FragmentOptions{}).html;
    EXPECT_THAT(other, Not(HasSubstr(controls[0])));
    EXPECT_THAT(other, HasSubstr(">Мои задачи</h1>"));
}

TEST(TreeJson, HeadingLevelsAndLists) {
    auto tree = vstack(HorizontalAlignment::leading, 0, {text("a").accessibilityListItem()}).accessibilityList();
    EXPECT_EQ(
        treeJsonText(text("h").accessibilityHeading(2)),
        R"({"type":"text","kind":"verbatim","text":"h","modifiers":[{"type":"accessibilityHeading","level":2}]})");
    EXPECT_EQ(treeJsonText(tree),
              R"({"type":"vstack","alignment":"leading","spacing":0,)"
              R"("modifiers":[{"type":"accessibilityList"}],"children":[)"
              R"({"type":"text","kind":"verbatim","text":"a","modifiers":[{"type":"accessibilityListItem"}]}]})");
}

// Headings below the widget's name follow the level the page gives it; a list is a list of items,
// and an item that is a link keeps its link inside the item.
TEST(HtmlRenderer, SectionHeadingsAndListsOfItems) {
    auto item = [](std::string title) {
        return vstack(HorizontalAlignment::leading, 0, {text(std::move(title))}).accessibilityListItem();
    };
    auto tree = vstack(HorizontalAlignment::leading, 0,
                       {text("Виджет").accessibilityHeading(), text("Раздел").accessibilityHeading(2),
                        vstack(HorizontalAlignment::leading, 0,
                               {forEach({"a", "b", "c"},
                                        {item("A"), item("B"), link("example:c", text("C")).accessibilityListItem()})})
                            .accessibilityList()});
    // The level in the page is the page's level plus the heading's own level minus one: a heading
    // of level 2 becomes h2 when the page gives 1, and h3 when it gives 2.
    for (int level : {1, 2}) {
        FragmentOptions options;
        options.headingLevel = level;
        auto html = renderWidgetFragment(tree, testWidget, WidgetFamily::large, options).html;
        EXPECT_THAT(html, HasSubstr(">Виджет</h" + std::to_string(level) + ">"));
        EXPECT_THAT(html, HasSubstr(">Раздел</h" + std::to_string(level + 1) + ">"));
    }
    auto html = renderWidgetFragment(tree, testWidget, WidgetFamily::large, FragmentOptions{}).html;
    // The three items have to follow each other directly inside the list, so the forEach around
    // them may not add an element. The third has its link within the item, not around it.
    std::regex list{
        R"(<ul class="qw-list [^"]*" role="list">(<li[^>]*><span[^>]*>A</span></li>)(<li[^>]*><span[^>]*>B</span></li>)<li[^>]*><a [^>]*href="example:c")"};
    EXPECT_TRUE(std::regex_search(html, list)) << html;
}

TEST(HtmlRenderer, OnlyLinksOfTheWidgetsSchemeOpen) {
    // The test widget's scheme is "example:", so one of the three links may become an anchor,
    // while the other two must not leave their address in an href.
    auto tree = vstack(HorizontalAlignment::leading, 0,
                       {link("javascript:alert(1)", text("a")), link("example://alarm/1", text("b")),
                        link("quelt://my-tasks", text("c"))})
                    .widgetUrl("example://alarms");
    auto html = renderWidgetFragment(tree, testWidget, WidgetFamily::small, FragmentOptions{}).html;
    EXPECT_THAT(html, Not(HasSubstr("javascript:")));
    EXPECT_THAT(html, Not(HasSubstr("href=\"quelt:")));
    EXPECT_THAT(html, HasSubstr("href=\"example://alarm/1\""));
    // The address of the whole widget becomes an anchor of its own. It is named after the widget,
    // and that name is escaped because it contains markup characters.
    EXPECT_THAT(html,
                HasSubstr("<a class=\"qw-widget-url\" href=\"example://alarms\" aria-label=\"Часы &lt;&amp;&gt;\""));
    // A widget without a scheme opens nothing.
    auto closed = renderWidgetFragment(tree, WidgetIdentity{"org.example.clock", "Часы", ""}, WidgetFamily::small,
                                       FragmentOptions{})
                      .html;
    EXPECT_THAT(closed, Not(HasSubstr("<a ")));
}

// The background modifier stands on the root element, and its class has to appear on the widget's
// outer box. The start of the text is checked so that nothing comes before that box.
TEST(HtmlRenderer, TheWidgetsBoxSaysItsFamilyKindAndSize) {
    FragmentOptions options;
    options.cspNonce = "n0nce";
    auto html = renderWidgetFragment(text("x").containerBackground(), testWidget, WidgetFamily::large, options).html;
    EXPECT_TRUE(html.starts_with("<div class=\"qw-widget qw-background "));
    EXPECT_THAT(html, HasSubstr("data-family=\"large\" data-kind=\"org.example.clock\""));
    EXPECT_THAT(html, HasSubstr("<style nonce=\"n0nce\">"));
    EXPECT_THAT(html, HasSubstr("width:364px;height:382px;"));
}

TEST(HtmlRenderer, TogglesCarryTheirIntentsAndTheOnesReportedOnArePressedAndPending) {
    // The intents differ only in a parameter value, so a match by type alone would mark both
    // toggles.
    Intent first{"Ring", {{"alarm", "a1"}}}, second{"Ring", {{"alarm", "a2"}}};
    auto row = [](Intent intent) {
        return hstack(VerticalAlignment::center, 0,
                      {intentToggle(std::move(intent), false, "Звонить", spacer(0), spacer(0)), text("t")})
            .invalidatableContent();
    };
    // The tree says that both toggles are off. The list passed as the last argument overrides that
    // for the second one.
    const Intent on[] = {second};
    auto fragment = renderWidgetFragment(vstack(HorizontalAlignment::leading, 0, {row(first), row(second)}), testWidget,
                                         WidgetFamily::medium, FragmentOptions{}, on);
    // The number in each binding is the one in data-toggle-index, which is how a toggle in the
    // page is traced back to its intent.
    EXPECT_EQ(fragment.toggles, (std::vector<ToggleBinding>{{0, first}, {1, second}}));
    EXPECT_THAT(fragment.html, HasSubstr("data-toggle-index=\"0\" aria-pressed=\"false\" aria-label=\"Звонить\""));
    EXPECT_THAT(fragment.html, HasSubstr("data-toggle-index=\"1\" aria-pressed=\"true\""));
    std::regex pending{"qw-pending"};
    // The count runs over the whole fragment, so the class name may occur just once: on the row of
    // the toggle reported on, and not on the other.
    EXPECT_EQ(std::distance(std::sregex_iterator(fragment.html.begin(), fragment.html.end(), pending),
                            std::sregex_iterator()),
              1);
}

// The parameters stand beside "type" in the intent object, in the order given. The label is
// reported as hidden although the call doesn't ask for it, and the two content views become the
// children in argument order.
TEST(TreeJson, AnIntentIsItsTypeThenItsParametersInOrder) {
    auto tree =
        intentToggle(Intent{"Ring", {{"alarm", "a1"}, {"volume", "loud"}}}, true, "Звонить", spacer(0), spacer(1));
    EXPECT_EQ(treeJsonText(tree),
              R"({"type":"intentToggle","intent":{"type":"Ring","alarm":"a1","volume":"loud"},"isOn":true,)"
              R"("label":"Звонить","labelHidden":true,"children":[{"type":"spacer","minLength":0},)"
              R"({"type":"spacer","minLength":1}]})");
}

TEST(HtmlRenderer, LiveTimerStartsFromTheRenderTime) {
    Instant now = wednesdayAfternoon;
    FragmentOptions options;
    // A fixed render time makes the result independent of the clock: 3725 seconds before it is 1
    // hour, 2 minutes and 5 seconds.
    options.now = now;
    auto html = renderWidgetFragment(timerText(now - 3725), testWidget, WidgetFamily::small, options).html;
    // The attribute holds Unix time in milliseconds. The cast to an integer matters because
    // std::to_string would add six decimals to a double.
    auto expectedSince = std::to_string(static_cast<long long>(unixFromInstant(now - 3725) * 1000));
    EXPECT_THAT(html, HasSubstr("data-timer-since=\"" + expectedSince + "\">1:02:05<"));
}

// The trees differ in spacing, number of children, text and family, but both hold a text of size
// 11. The class found for that text in the first result has to turn up in the second.
TEST(HtmlRenderer, ClassNamesDependOnlyOnTheirDeclarations) {
    auto a = renderWidgetFragment(vstack(HorizontalAlignment::leading, 0, {text("x").font(Font::system(11))}),
                                  testWidget, WidgetFamily::small, FragmentOptions{})
                 .html;
    auto b =
        renderWidgetFragment(vstack(HorizontalAlignment::leading, 4, {spacer(0), text("y").font(Font::system(11))}),
                             testWidget, WidgetFamily::medium, FragmentOptions{})
            .html;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        a, match, std::regex{"\\.(q[0-9a-z]{10})\\{display:block;min-width:0;overflow-wrap:anywhere;font-size:11px"}));
    EXPECT_THAT(b, HasSubstr(match[1].str()));
}

TEST(HtmlPage, PolicyNonceOnEveryInlineElement) {
    DocumentOptions options;
    options.title = "Часы";
    options.language = "ru";
    options.cspNonce = "abc";
    options.extraScript = "void 0;";
    auto page = renderDocument("<p>body</p>", options);
    EXPECT_TRUE(page.starts_with("<!doctype html>\n<html lang=\"ru\">"));
    EXPECT_THAT(page, HasSubstr("<title>Часы</title>"));
    EXPECT_THAT(
        page, HasSubstr("<main class=\"qw-main\"><p>body</p><div class=\"qw-announcer\" role=\"alert\"></div></main>"));
    // The policy stands in an attribute here, so its single quotes appear as character references.
    EXPECT_THAT(page, HasSubstr("content=\"default-src &#39;none&#39;; style-src &#39;nonce-abc&#39;;"));
    std::regex inlineElement{"<(script|style)([^>]*)>"};
    int count = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), inlineElement); it != std::sregex_iterator();
         ++it, ++count)
        EXPECT_EQ((*it)[2].str(), " nonce=\"abc\"");
    // Guards the loop above, which would pass without a single match. The extra script is one of
    // the inline elements that need the nonce.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(randomNonce().size(), 24u);
    EXPECT_NE(randomNonce(), randomNonce());
}

TEST(ContentSecurityPolicy, StrictWithOnlyTheAllowancesAskedFor) {
    EXPECT_EQ(strictContentSecurityPolicy("n"),
              "default-src 'none'; style-src 'nonce-n'; script-src 'nonce-n'; img-src data:; base-uri 'none'; "
              "form-action 'none'");
    // The complete policy is compared, so the place of the optional directives counts: connect-src
    // comes before base-uri and frame-ancestors comes last.
    EXPECT_EQ(strictContentSecurityPolicy("n", {.connectToSelf = true, .framedBySelf = true}),
              "default-src 'none'; style-src 'nonce-n'; script-src 'nonce-n'; img-src data:; connect-src 'self'; "
              "base-uri 'none'; form-action 'none'; frame-ancestors 'self'");
}

}  // namespace
