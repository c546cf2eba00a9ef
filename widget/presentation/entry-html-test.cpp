#include "widget/presentation/entry-html.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "widget/presentation/testing/view-fixtures.h"

namespace {

using testing::HasSubstr;
using testing::Not;

using namespace testing_support;

// A tasks entry whose titles, board and timer try to break out of the markup.
TasksEntry hostileEntry() {
    Instant now = wednesdayAfternoon();
    auto t = task("x\"><script>alert(1)</script>", now);
    t.title = "<script>alert('t')</script><img src=x onerror=alert(2)>";
    t.boardName = "</style><style>*{display:none}</style>";
    t.boardColor = "#<b>12";
    t.doneColumnId = "\"><b>";
    WidgetTimer timer{"c", "\" onmouseover=\"alert(3)", "b", "w", now - 10, std::nullopt};
    return TasksEntry{now, TasksContent{{t}, std::nullopt}, timer};
}

TEST(EntryHtml, UntrustedTextCannotAddMarkup) {
    for (auto family : allWidgetFamilies) {
        auto html = renderEntryFragment(hostileEntry(), environment(family), EntryHtmlOptions{}).html;
        EXPECT_THAT(html, Not(HasSubstr("<script"))) << familyName(family);
        EXPECT_THAT(html, Not(HasSubstr("<img")));
        EXPECT_THAT(html, Not(HasSubstr("</style><style>")));
        EXPECT_THAT(html, Not(HasSubstr("\" onmouseover")));
        EXPECT_THAT(html, Not(HasSubstr("<b>")));
        EXPECT_THAT(html, Not(HasSubstr(" style=")));
    }
}
TEST(EntryHtml, WidgetBoxLinksTogglesAndNonce) {
    Instant now = wednesdayAfternoon();
    auto tasks = tasksDue(3, now);
    tasks[1].doneColumnId.reset();
    TasksEntry entry{now, TasksContent{tasks, std::nullopt}, std::nullopt};
    EntryHtmlOptions options;
    options.cspNonce = "n0nce";
    options.togglesOn = {CompleteTaskIntent{"t3", "done"}};
    auto fragment = renderEntryFragment(entry, environment(WidgetFamily::large), options);
    const auto& html = fragment.html;

    EXPECT_TRUE(html.starts_with("<div class=\"qw-widget qw-background "));
    EXPECT_THAT(html, HasSubstr("data-family=\"large\" data-kind=\"ru.quelt.my-tasks\""));
    EXPECT_THAT(html, HasSubstr("<a class=\"qw-widget-url\" href=\"quelt://my-tasks\" aria-label=\"Мои задачи\"></a>"));
    EXPECT_THAT(html, HasSubstr("<style nonce=\"n0nce\">"));
    EXPECT_THAT(html, HasSubstr("width:364px;height:382px;"));
    EXPECT_THAT(html, HasSubstr("<a class=\"qw-widget-url\" href=\"quelt://my-tasks\""));
    EXPECT_THAT(html, HasSubstr("href=\"quelt://task/t1?board=b1&amp;workspace=w1\""));
    EXPECT_THAT(html, HasSubstr("aria-label=\"Срок: Сегодня. Изменить срок и статус\""));

    ASSERT_EQ(fragment.toggles.size(), 2u);
    EXPECT_EQ(fragment.toggles[0], (EntryToggle{0, CompleteTaskIntent{"t1", "done"}}));
    EXPECT_EQ(fragment.toggles[1], (EntryToggle{1, CompleteTaskIntent{"t3", "done"}}));
    EXPECT_THAT(html, HasSubstr("<button class=\"qw-toggle "));
    EXPECT_THAT(html, HasSubstr("data-toggle-index=\"0\" aria-pressed=\"false\""));
    EXPECT_THAT(html, HasSubstr("data-toggle-index=\"1\" aria-pressed=\"true\""));
    EXPECT_THAT(html, HasSubstr("aria-label=\"Отметить выполненной\""));
    // exactly the row of the toggle that is on is pending
    std::regex pending{"qw-pending"};
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), pending), std::sregex_iterator()), 1);
    EXPECT_THAT(html, Not(HasSubstr(" style=")));
}
TEST(EntryHtml, APictureHasNoLiveToggle) {
    Instant now = wednesdayAfternoon();
    TasksEntry entry{now, TasksContent{tasksDue(3, now), std::nullopt}, std::nullopt};
    EntryHtmlOptions options;
    options.liveToggles = false;
    options.togglesOn = {CompleteTaskIntent{"t1", "done"}};  // nothing can be on in a picture
    auto fragment = renderEntryFragment(entry, environment(WidgetFamily::large), options);
    EXPECT_TRUE(fragment.toggles.empty());
    EXPECT_THAT(fragment.html, Not(HasSubstr("<button")));
    EXPECT_THAT(fragment.html, Not(HasSubstr("data-toggle-index")));
    EXPECT_THAT(fragment.html, Not(HasSubstr("qw-pending")));
    // The off look is still drawn, one per task, as in the live widget.
    auto live = renderEntryFragment(entry, environment(WidgetFamily::large), EntryHtmlOptions{});
    EXPECT_EQ(live.toggles.size(), 3u);
}
TEST(EntryHtml, APageOfTheWidgetIsInRussianUnderItsFamilysTitle) {
    Instant now = wednesdayAfternoon();
    TasksEntry entry{now, TasksContent{tasksDue(1, now), std::nullopt}, std::nullopt};
    const std::pair<WidgetFamily, const char*> titles[] = {
        {WidgetFamily::small, "<title>Маленький — Мои задачи</title>"},
        {WidgetFamily::medium, "<title>Средний — Мои задачи</title>"},
        {WidgetFamily::large, "<title>Большой — Мои задачи</title>"},
        {WidgetFamily::extraLarge, "<title>Очень большой — Мои задачи</title>"},
    };
    for (auto [family, title] : titles) {
        auto page = renderEntryPage(entry, environment(family), now);
        EXPECT_TRUE(page.starts_with("<!doctype html>\n<html lang=\"ru\">"));
        EXPECT_THAT(page, HasSubstr(title));
        EXPECT_THAT(page, HasSubstr("<body class=\"qw-page qw-placed\">"));
    }
    EXPECT_EQ(galleryPageOptions().title, "Мои задачи");
    EXPECT_EQ(galleryPageOptions().layout, ui::PageLayout::gallery);
}

}  // namespace
