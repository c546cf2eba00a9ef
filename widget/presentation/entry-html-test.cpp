/*
 * Draws entries to HTML and checks the text that comes out: escaping, links, toggles, failure
 * notes, time settings and whole pages. An entry is built from the view fixtures at a fixed
 * Wednesday afternoon, the options say which toggles are on, failed or not live, and
 * renderEntryFragment returns the markup together with its toggles. The tests read both, because a
 * toggle's index in the list has to match the data-toggle-index of its button. Substring checks
 * hold the markup to exact attribute order and spelling.
 */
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
    // Quotes and angle brackets go into several fields, so that attribute values and text content
    // are both put to the test.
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
        // This tag comes from two fields, the board colour and the done column.
        EXPECT_THAT(html, Not(HasSubstr("<b>")));
        // A style attribute can't carry a nonce, so a strict policy would block it; the styles
        // have to sit in the style element.
        EXPECT_THAT(html, Not(HasSubstr(" style=")));
    }
}
TEST(EntryHtml, WidgetBoxLinksTogglesAndNonce) {
    Instant now = wednesdayAfternoon();
    auto tasks = tasksDue(3, now);
    // Without a done column the second task gets no toggle, which shows that indexes count toggles
    // and not rows: t3 is the third task and has index 1.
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
    // The ampersand of the link is escaped in the attribute; the browser turns it back before
    // following it.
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
    // Counted over the whole fragment, style element included, so the class may appear on the one
    // row and nowhere else.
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
    // The same entry with default options has its three circles back, so the absence above comes
    // from liveToggles and not from the tasks.
    EXPECT_EQ(live.toggles.size(), 3u);
}
// A click whose completion failed: the row stays, off, and says under its title (in place of its
// board) what happened and what to do; the note carries its announcement under a key that stays
// the same while the failure does, so that a redraw does not say it again.
TEST(EntryHtml, AFailedCompletionStaysInItsRowAndSaysWhy) {
    Instant now = wednesdayAfternoon();
    TasksEntry entry{now, TasksContent{tasksDue(3, now), std::nullopt}, std::nullopt};
    struct Case {
        QueltError error;
        const char* note;
        const char* announcement;
    };
    const Case cases[] = {
        {QueltError::signedOut, "Не отмечена: войдите в Quelt", "не отмечена выполненной: войдите в приложение Quelt."},
        {QueltError::unavailable, "Не отмечена: попробуйте позже", "не отмечена выполненной: попробуйте позже."},
    };
    for (const auto& c : cases) {
        for (auto family : {WidgetFamily::medium, WidgetFamily::large}) {
            EntryHtmlOptions options;
            // A failure is found by its task id, so t2 gets the note while t1 and t3 keep their
            // usual rows.
            options.togglesFailed = {FailedToggle{CompleteTaskIntent{"t2", "done"}, c.error}};
            auto fragment = renderEntryFragment(entry, environment(family), options);
            const auto& html = fragment.html;
            EXPECT_EQ(fragment.toggles.size(), 3u);  // the task is still there, with its circle
            EXPECT_THAT(html, Not(HasSubstr("aria-pressed=\"true\"")));
            EXPECT_THAT(html, Not(HasSubstr("qw-pending")));
            std::smatch note;
            // Captures the key, the announcement and the visible note, in that order. The
            // attribute values end at the first quote, which holds as long as quotes inside them
            // are escaped. The match keeps iterators into html, so fragment has to outlive note.
            ASSERT_TRUE(std::regex_search(
                html, note, std::regex{R"re(data-announce-key="([^"]+)" data-announce="([^"]+)">([^<]+)<)re"}))
                << familyName(family);
            EXPECT_EQ(note[3], c.note);
            const auto& title = std::get<TasksContent>(entry.content).tasks[1].title;
            // Only the title part is passed through escaped, as the fixed ending has no characters
            // that need it.
            EXPECT_EQ(ui::escaped("Задача «" + title + "» ") + c.announcement, note[2].str());
            // the one note, under the same key in the next drawing
            EXPECT_EQ(html.find("data-announce-key"), html.rfind("data-announce-key"));
            // Drawn again from the same input, so a key made from a counter or a random value
            // would show up here as a difference.
            auto again = renderEntryFragment(entry, environment(family), options).html;
            EXPECT_THAT(again, HasSubstr("data-announce-key=\"" + note[1].str() + "\""));
        }
    }
    // Without failures nothing is announced, and the board line is back.
    auto plain = renderEntryFragment(entry, environment(WidgetFamily::large), EntryHtmlOptions{}).html;
    EXPECT_THAT(plain, Not(HasSubstr("data-announce")));
}

// The page writes its own times as the drawing does: the drawing's locale and zone are on its box.
TEST(EntryHtml, TheWidgetsBoxSaysHowItWritesTimes) {
    Instant now = wednesdayAfternoon();
    TasksEntry entry{now, TasksContent{tasksDue(1, now), std::nullopt}, std::nullopt};
    auto env = environment(WidgetFamily::large);
    // Differs from the page's own Russian, so the tag on the box can only have come from the
    // environment.
    env.locale = "en_US";
    auto html = renderEntryFragment(entry, env, EntryHtmlOptions{}).html;
    EXPECT_THAT(html, HasSubstr(" data-time-locale=\"en-US\" data-time-zone=\"Europe/Moscow\""));
    EXPECT_EQ(bcp47FromIcuLocale("ru_RU"), "ru-RU");
    EXPECT_EQ(bcp47FromIcuLocale("en_US_POSIX"), "en-US");
    // No underscore and no suffix, so the id passes through unchanged.
    EXPECT_EQ(bcp47FromIcuLocale("de"), "de");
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
    // The four pages differ in title alone here; language and body class stay the same.
    for (auto [family, title] : titles) {
        auto page = renderEntryPage(entry, environment(family), now);
        EXPECT_TRUE(page.starts_with("<!doctype html>\n<html lang=\"ru\">"));
        EXPECT_THAT(page, HasSubstr(title));
        EXPECT_THAT(page, HasSubstr("<body class=\"qw-page qw-placed\">"));
    }
    // The gallery shows the families together, so its title names none of them.
    EXPECT_EQ(galleryPageOptions().title, "Мои задачи");
    EXPECT_EQ(galleryPageOptions().layout, ui::PageLayout::gallery);
}

}  // namespace
