/*
 * Settles which session files are accepted and what is reported for the others. Two tables drive
 * decodeSession on text alone, one varying the origin and one the rest of the content. The other
 * tests go through loadSession with files in a temporary container, or check how the container's
 * path follows from the environment. The last test compares the reasons themselves, so rewording a
 * message in the session code means changing its table too.
 */
#include "widget/records/quelt-session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "widget/records/testing/temp-container.h"

namespace {

struct OriginCase {
    const char* origin;
    bool allowed;
};

TEST(QueltSession, OriginMatrix) {
    // The rules compare the parts of the URL exactly as written. An empty query after "?" or an
    // empty user part before "@" still counts as present and is refused, and so are "HTTPS" and
    // "LOCALHOST", because scheme and host are matched with their case. Plain http passes for just
    // two host spellings, with or without a port.
    const OriginCase cases[] = {
        {"https://quelt.example", true},
        {"https://quelt.example/", true},
        {"https://quelt.example:8443", true},
        {"https://quelt.example:8443/", true},
        {"https://10.0.0.1", true},
        {"https://quelt.example#top", true},  // the fragment is not looked at
        {"https://quelt.example/api", false},
        {"https://quelt.example//", false},
        {"https://quelt.example/?", false},
        {"https://quelt.example?", false},
        {"https://quelt.example/?a=1", false},
        {"https://user@quelt.example", false},
        {"https://user:pw@quelt.example/", false},
        {"https://@quelt.example", false},
        {"https://", false},
        {"https:///", false},
        {"https:quelt.example", false},
        {"http://localhost", true},
        {"http://localhost:3000", true},
        {"http://localhost:3000/", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:8080/", true},
        {"http://LOCALHOST:3000", false},
        {"http://quelt.example", false},
        {"http://127.0.0.2", false},
        {"http://[::1]:3000", false},
        {"HTTPS://quelt.example", false},
        {"ftp://quelt.example", false},
        {"ws://localhost", false},
        {"//quelt.example", false},
        {"quelt.example", false},
        {"localhost:3000", false},  // "localhost" read as the scheme
        // The origin as written, not as a URL library would normalise it.
        {"http://127.1", false},
        {"http://0x7f.0.0.1", false},
        {"http://2130706433", false},
        {"http://local%68ost", false},
        {"https:/quelt.example", false},
        {"https://quelt.example/a/..", false},
    };
    for (const auto& c : cases) {
        auto url = parseUrl(c.origin);
        // An origin may be turned down at either stage, by parseUrl or by isAllowedOrigin; the
        // table does not tell which.
        bool allowed = url && isAllowedOrigin(*url);
        EXPECT_EQ(allowed, c.allowed) << c.origin;
        // The origin is checked a second time through the whole decoder, so the two cannot drift
        // apart. It is pasted into the JSON unescaped, which works while no case holds a quote or
        // a backslash. The cookie is a good one, leaving the origin to decide the result.
        auto session = decodeSession(std::string{"{\"origin\":\""} + c.origin + "\",\"cookie\":\"sid=1\"}");
        EXPECT_EQ(session.has_value(), c.allowed) << c.origin;
    }
}

TEST(QueltSession, FileContentMatrix) {
    struct Case {
        const char* content;
        bool usable;
    };
    const Case cases[] = {
        {R"({"origin":"https://q.example","cookie":"sid=1; csrf=2"})", true},
        {R"({"origin":"https://q.example","cookie":"sid=1","extra":[1,2]})", true},
        {R"({"origin":"https://q.example","cookie":""})", false},
        {R"({"origin":"https://q.example","cookie":"sid=1\nx"})", false},
        {R"({"origin":"https://q.example","cookie":"sid=1\r\nx"})", false},
        {R"({"origin":"https://q.example","cookie":"sid=1\r"})", false},
        // A cookie must be able to stand as a header value: no control characters but the tab.
        {R"({"origin":"https://q.example","cookie":"sid=1\u0000evil"})", false},
        {R"({"origin":"https://q.example","cookie":"sid=1\u000bx"})", false},
        {R"({"origin":"https://q.example","cookie":"sid=1\u001f"})", false},
        {R"({"origin":"https://q.example","cookie":"sid=1\u007f"})", false},
        {R"({"origin":"https://q.example","cookie":"\u0000"})", false},
        {R"({"origin":"https://q.example","cookie":"sid=1;\tcsrf=2"})", true},
        {R"({"origin":"https://q.example","cookie":"sid=\u00e9t\u00e9"})", true},
        {R"({"origin":"https://q.example","cookie":null})", false},
        {R"({"origin":"https://q.example","cookie":5})", false},
        {R"({"origin":"https://q.example"})", false},
        {R"({"cookie":"sid=1"})", false},
        {R"({"origin":null,"cookie":"sid=1"})", false},
        {R"({"origin":"https://q .example","cookie":"sid=1"})", false},
        {R"(["https://q.example","sid=1"])", false},
        {R"({"origin":"https://q.example","cookie":"sid=1")", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeSession(c.content).has_value(), c.usable) << c.content;
}

TEST(QueltSession, LoadsFromTheContainer) {
    TempContainer container;
    container.writeSession("https://q.example:8443/", "sid=abc");
    auto session = loadSession(container.shared());
    // Has to be an ASSERT, as the lines below dereference the session.
    ASSERT_TRUE(session);
    EXPECT_EQ(session->cookie, "sid=abc");
    EXPECT_EQ(session->origin.host, "q.example");
    // The port is kept as text, apart from the host, and the trailing slash in the file does not
    // get in the way.
    EXPECT_EQ(session->origin.port, "8443");
}

TEST(QueltSession, NoContainerOrNoFileIsNoSession) {
    {
        TempContainer container{false};
        EXPECT_FALSE(loadSession(container.shared()));
        // A default ContainerFolder gives no path for the file, so loadSession returns before it
        // tries to read.
        EXPECT_FALSE(loadSession(ContainerFolder{}));
    }
    {
        TempContainer container;
        EXPECT_FALSE(loadSession(container.shared()));
    }
}

TEST(QueltSession, ContainerFollowsTheEnvironment) {
    // Returns an optional path, empty when the environment offers no usable base folder.
    auto file = [](PathEnvironment environment) { return containerFolderFrom(environment).file("a.json"); };
    // An absolute data folder wins over the home folder.
    EXPECT_EQ(file({"", "/x/data", "/home/u"}),
              std::filesystem::path{"/x/data/group-containers/Z9K4PQ7TXM.ru.quelt.desktop/a.json"});
    // A relative data folder is passed over, not resolved against the current directory, and
    // .local/share under the home folder takes its place.
    EXPECT_EQ(file({"", "relative/data", "/home/u"}),
              std::filesystem::path{"/home/u/.local/share/group-containers/Z9K4PQ7TXM.ru.quelt.desktop/a.json"});
    // A relative home folder is no better than none, so there is no path at all.
    EXPECT_FALSE(file({"", "", "home/u"}));
    EXPECT_FALSE(file({}));
}

// A session that is absent says why: a broken session file is told apart from a missing one.
TEST(QueltSession, AbsentSessionSaysWhy) {
    using ::testing::EndsWith;
    struct Case {
        const char* name;
        // Prepares the container for the case; it runs on a fresh one, so no file is left from the
        // case before.
        std::function<void(TempContainer&)> set;
        std::string why;  // how the reason ends
    };
    // The "not JSON" text includes the JSON library's own wording, so a change there can fail this
    // case. Its column follows from the input: {"origin": is 10 characters long, and the end is
    // met at column 11. In the line break case the doubled backslashes put the escapes \r\n into
    // the file, and decoding turns them into the real characters.
    const Case cases[] = {
        {"missing", [](TempContainer&) {}, "widget-session.json: missing"},
        {"a folder in its place",
         [](TempContainer& c) { std::filesystem::create_directory(c.file("widget-session.json")); },
         "widget-session.json: not a regular file"},
        {"not JSON", [](TempContainer& c) { c.write("widget-session.json", "{\"origin\":"); },
         "widget-session.json: not JSON: [json.exception.parse_error.101] parse error at line 1, column 11: "
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"an array", [](TempContainer& c) { c.write("widget-session.json", "[]"); },
         "widget-session.json: not a JSON object"},
        {"no cookie", [](TempContainer& c) { c.write("widget-session.json", R"({"origin":"https://q.example"})"); },
         "widget-session.json: \"cookie\": missing, null or not a string"},
        {"refused origin", [](TempContainer& c) { c.writeSession("http://q.example"); },
         "widget-session.json: the origin \"http://q.example\" is refused: only https, or http on localhost or "
         "127.0.0.1, with no path, query or user part"},
        {"empty cookie", [](TempContainer& c) { c.writeSession("https://q.example", ""); },
         "widget-session.json: the cookie is empty"},
        {"cookie with a line break", [](TempContainer& c) { c.writeSession("https://q.example", "a\\r\\nX: y"); },
         "widget-session.json: the cookie holds a line break or another control character"},
    };
    for (const auto& c : cases) {
        // The cases share the checks below, so the name is what tells which one failed.
        SCOPED_TRACE(c.name);
        TempContainer container;
        c.set(container);
        auto session = loadSession(container.shared());
        ASSERT_FALSE(session);
        // The matcher looks at the end because the message opens with the path of a temporary
        // folder that the table cannot know. The next check covers that opening.
        EXPECT_THAT(session.error(), EndsWith(c.why));
        EXPECT_THAT(session.error(), ::testing::StartsWith(container.folder.string()));
    }
    auto none = loadSession(ContainerFolder{});
    ASSERT_FALSE(none);
    // With no path to put in front, the whole message can be compared.
    EXPECT_EQ(none.error(), "no shared container: neither XDG_DATA_HOME nor HOME is an absolute path");
}

}  // namespace
