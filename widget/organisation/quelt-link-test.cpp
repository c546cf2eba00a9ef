/*
 * Checks the exact text of "quelt" links and that identifiers survive the trip through them. Most
 * tests compare a link with a literal, covering split routes, the host fallback and the timer's
 * unsplit card id. The last test instead takes links apart with parse and decoded, which are
 * written here apart from the encoder, and compares the recovered values with the originals.
 */
#include "widget/organisation/quelt-link.h"

#include <gtest/gtest.h>

namespace {

// The default board and workspace ids account for the "?board=b1&workspace=w1" seen in most
// expected links.
WidgetTask task(std::string id, std::string boardId = "b1", std::string workspaceId = "w1") {
    WidgetTask made;
    made.id = std::move(id);
    made.boardId = std::move(boardId);
    made.workspaceId = std::move(workspaceId);
    return made;
}

WidgetTimer timer(std::string cardId, std::string boardId = "b1", std::string workspaceId = "w1") {
    WidgetTimer made;
    made.cardId = std::move(cardId);
    made.cardTitle = "Карточка";
    made.boardId = std::move(boardId);
    made.workspaceId = std::move(workspaceId);
    return made;
}

std::string decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" with fewer than two characters after it is copied as it stands. Otherwise two hex
        // digits become one byte, so "%2F" gives "/"; std::stoi throws if they do not start with a
        // hex digit.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            // The loop's own ++i steps over the third character of the escape.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits a link the way a reader of the query would: path up to "?", items at "&", names at "=".
struct Parts {
    std::string path, board, workspace;
    std::size_t items = 0;
};
Parts parse(std::string_view link) {
    Parts parts;
    auto afterHost = link.substr(link.find('/', std::string_view("quelt://").size()));
    auto question = afterHost.find('?');
    // A raw "#" would start a fragment and cut off the rest of the query.
    EXPECT_EQ(afterHost.find('#'), std::string_view::npos) << link;
    parts.path = decoded(afterHost.substr(0, question));
    auto query = afterHost.substr(question + 1);
    while (true) {
        auto amp = query.find('&');
        auto item = query.substr(0, amp);
        auto eq = item.find('=');
        auto name = item.substr(0, eq);
        // Decoding comes after the split at "&" and "=", so a "%26" inside a value does not count
        // as a separator.
        auto value = decoded(item.substr(eq + 1));
        // Counting the items exposes a value that has broken out of its place: a raw "&" in a
        // board id would make three.
        ++parts.items;
        if (name == "board") parts.board = value;
        if (name == "workspace") parts.workspace = value;
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return parts;
}

TEST(QueltLink, Constants) {
    EXPECT_EQ(QueltLink::myTasks(), "quelt://my-tasks");
    EXPECT_EQ(QueltLink::newTask(), "quelt://new-task");
    // Equal addresses show that repeated calls return the same stored string, so a reference to it
    // stays valid.
    EXPECT_EQ(&QueltLink::myTasks(), &QueltLink::myTasks());
}

TEST(QueltLink, TaskRoutes) {
    struct Row {
        std::string route;
        WidgetTask task;
        std::string link;
    };
    // The path comes from the route alone and the query from the task's board and workspace ids;
    // url does not read the task's own id. "+" stays raw in the path but becomes "%2B" in the
    // query. "task" and "task/" give the same link, as a "/" follows the host even when no segment
    // does.
    const Row rows[] = {
        {"task/t1", task("t1"), "quelt://task/t1?board=b1&workspace=w1"},
        {"task/t1/quick", task("t1"), "quelt://task/t1/quick?board=b1&workspace=w1"},
        {"task/", task(""), "quelt://task/?board=b1&workspace=w1"},
        {"task//quick", task(""), "quelt://task/quick?board=b1&workspace=w1"},
        {"task/t1", task("t1", "", ""), "quelt://task/t1?board=&workspace="},
        {"task/t1", task("t1", "", "w1"), "quelt://task/t1?board=&workspace=w1"},
        {"task/a//b", task("a//b"), "quelt://task/a/b?board=b1&workspace=w1"},
        {"task/a//b/quick", task("a//b"), "quelt://task/a/b/quick?board=b1&workspace=w1"},
        {"/task/t1/", task("t1"), "quelt://task/t1?board=b1&workspace=w1"},
        {"task", task(""), "quelt://task/?board=b1&workspace=w1"},
        {"task/t 1?#&=%", task("t 1?#&=%"), "quelt://task/t%201%3F%23%26%3D%25?board=b1&workspace=w1"},
        {"task/a!$'()*+,;:@b", task("a!$'()*+,;:@b"), "quelt://task/a!$'()*+,;:@b?board=b1&workspace=w1"},
        {"task/t1", task("t1", "b&workspace=x", "w#1"), "quelt://task/t1?board=b%26workspace%3Dx&workspace=w%231"},
        {"task/t1", task("t1", "a+b c", "q?/:@"), "quelt://task/t1?board=a%2Bb%20c&workspace=q%3F/:@"},
        {"task/задача", task("задача", "доска"),
         "quelt://task/%D0%B7%D0%B0%D0%B4%D0%B0%D1%87%D0%B0?board=%D0%B4%D0%BE%D1%81%D0%BA%D0%B0&workspace=w1"},
        {"task/\x01\x7f", task("\x01\x7f"), "quelt://task/%01%7F?board=b1&workspace=w1"},
    };
    for (const auto& row : rows) EXPECT_EQ(QueltLink::url(row.route, row.task), row.link) << row.route;
}

TEST(QueltLink, RouteWithoutSegmentsHasNoHost) {
    // With no first segment there is nothing to use as host, so the link starts with "quelt:" and
    // the "//" is left out as well.
    EXPECT_EQ(QueltLink::url("", task("t1")), "quelt:/?board=b1&workspace=w1");
    EXPECT_EQ(QueltLink::url("///", task("t1")), "quelt:/?board=b1&workspace=w1");
}

// A host name can carry percent-encoded bytes only for non-ASCII text, so an ASCII character
// that is not allowed raw in a host has no valid form: such routes give the my-tasks link.
TEST(QueltLink, HostThatCannotBeAHostNameFallsBackToMyTasks) {
    // Each first segment holds one ASCII character that a host may not carry, such as the space in
    // "my tasks". "ta?sk" is a single segment, since routes are split only at "/". The fallback
    // carries no query, so the task's ids are dropped.
    for (std::string_view route :
         {"my tasks/x", "ta:sk/x", "ta%sk/x", "ta?sk", "ta#sk", "ta@sk/x", "[task]/x", "ta\\sk", "ta\x01sk"}) {
        EXPECT_EQ(QueltLink::url(route, task("x")), QueltLink::myTasks()) << route;
    }
    // "â" is the two bytes C3 A2 in UTF-8, both above the ASCII range, so they are encoded and the
    // host is accepted.
    EXPECT_EQ(QueltLink::url("tâche/x", task("x")), "quelt://t%C3%A2che/x?board=b1&workspace=w1");
    EXPECT_EQ(QueltLink::url("a-b.c_d~e!$&'()*+,;=/x", task("x")),
              "quelt://a-b.c_d~e!$&'()*+,;=/x?board=b1&workspace=w1");
}

TEST(QueltLink, TimerKeepsItsCardIdWhole) {
    struct Row {
        WidgetTimer timer;
        std::string link;
    };
    // "a//b/" keeps its empty segments here, while a task id of the same form would lose them.
    const Row rows[] = {
        {timer("c1"), "quelt://task/c1?board=b1&workspace=w1"},
        {timer(""), "quelt://task/?board=b1&workspace=w1"},
        {timer("a/b"), "quelt://task/a/b?board=b1&workspace=w1"},
        {timer("a//b/"), "quelt://task/a//b/?board=b1&workspace=w1"},
        {timer(".."), "quelt://task/%2E%2E?board=b1&workspace=w1"},
        {timer("."), "quelt://task/%2E?board=b1&workspace=w1"},
        {timer("c1", "", ""), "quelt://task/c1?board=&workspace="},
        {timer("c 1?#&=%"), "quelt://task/c%201%3F%23%26%3D%25?board=b1&workspace=w1"},
        {timer("c1", "b&workspace=x", "w?1"), "quelt://task/c1?board=b%26workspace%3Dx&workspace=w%3F1"},
    };
    for (const auto& row : rows) EXPECT_EQ(QueltLink::timer(row.timer), row.link) << row.timer.cardId;
}

// The slashes of an id stay in the path: the task and quick-edit links drop its empty segments, as
// every route does; the timer's card id is kept whole. Dots alone in a segment stay names.
TEST(QueltLink, IdsKeepTheirSlashes) {
    struct Row {
        std::string id, task, quick, timer;
    };
    // In "..%2F" the segment is not exactly "..", so its dots stay raw and only the "%" is
    // encoded, giving "..%252F". The id "/" has two empty segments: the task link drops both, the
    // timer link keeps the slash between them and ends in "task//".
    const Row rows[] = {
        {"t1", "task/t1", "task/t1/quick", "task/t1"},
        {"", "task/", "task/quick", "task/"},
        {"a/b", "task/a/b", "task/a/b/quick", "task/a/b"},
        {"a//b", "task/a/b", "task/a/b/quick", "task/a//b"},
        {"/a", "task/a", "task/a/quick", "task//a"},
        {"a/", "task/a", "task/a/quick", "task/a/"},
        {"/a/b/", "task/a/b", "task/a/b/quick", "task//a/b/"},
        {"/", "task/", "task/quick", "task//"},
        {"..", "task/%2E%2E", "task/%2E%2E/quick", "task/%2E%2E"},
        {".", "task/%2E", "task/%2E/quick", "task/%2E"},
        {"../../users/me", "task/%2E%2E/%2E%2E/users/me", "task/%2E%2E/%2E%2E/users/me/quick",
         "task/%2E%2E/%2E%2E/users/me"},
        {"a/./b", "task/a/%2E/b", "task/a/%2E/b/quick", "task/a/%2E/b"},
        {"a b/c?d", "task/a%20b/c%3Fd", "task/a%20b/c%3Fd/quick", "task/a%20b/c%3Fd"},
        {"..%2F", "task/..%252F", "task/..%252F/quick", "task/..%252F"},
    };
    const std::string query = "?board=b1&workspace=w1";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(QueltLink::task(task(row.id)), "quelt://" + row.task + query);
        EXPECT_EQ(QueltLink::quickEdit(task(row.id)), "quelt://" + row.quick + query);
        EXPECT_EQ(QueltLink::timer(timer(row.id)), "quelt://" + row.timer + query);
        EXPECT_EQ(QueltLink::task(task(row.id)), QueltLink::url("task/" + row.id, task(row.id)));
    }
    // With raw dots, a reader that resolves them would shorten the path "/../my-tasks" to
    // "/my-tasks".
    EXPECT_EQ(QueltLink::url("task/../my-tasks", task("x")), "quelt://task/%2E%2E/my-tasks?board=b1&workspace=w1");
    EXPECT_EQ(QueltLink::url("task/./x", task("x")), "quelt://task/%2E/x?board=b1&workspace=w1");
}

TEST(QueltLink, EveryValueStaysInItsComponent) {
    // "%41" must come back as "%41" and not as "A", which holds only if its "%" is itself encoded.
    const std::string nasty[] = {"",      "a b", "?",         "#",   "&",         "=",        "%",
                                 "%41",   "+",   "a&board=x", "/x/", "q=1&r=2#f", "задача 1", "\U0001F44D\U0001F3FD",
                                 "\t\r\n"};
    for (const auto& value : nasty) {
        SCOPED_TRACE(value);
        // The added "x" keeps the id from being empty, and the added "w" makes the two query
        // values differ, so swapping them would fail.
        auto taskLink = parse(QueltLink::url("task/" + value + "x", task(value + "x", value, value + "w")));
        // Routes drop empty segments, so an id with slashes need not come back whole: "/x/x" gives
        // the path "/x/x", not "//x/x".
        if (value.find('/') == std::string::npos) {
            EXPECT_EQ(taskLink.path, "/" + value + "x");
        }
        EXPECT_EQ(taskLink.items, 2u);
        EXPECT_EQ(taskLink.board, value);
        EXPECT_EQ(taskLink.workspace, value + "w");

        auto taskOnly = parse(QueltLink::task(task(value + "x", value, value + "w")));
        if (value.find('/') == std::string::npos) {
            EXPECT_EQ(taskOnly.path, "/" + value + "x");
        }
        EXPECT_EQ(taskOnly.items, 2u);

        // The card id goes in unchanged and its path is checked even with slashes, because the
        // timer link keeps empty segments: "/x/" gives "//x/".
        auto timerLink = parse(QueltLink::timer(timer(value, value + "b", value)));
        EXPECT_EQ(timerLink.path, "/" + value);
        EXPECT_EQ(timerLink.items, 2u);
        EXPECT_EQ(timerLink.board, value + "b");
        EXPECT_EQ(timerLink.workspace, value);
    }
}

}  // namespace
