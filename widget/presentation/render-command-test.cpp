/*
 * Checks the render command below its process edge: how arguments become settings or an exact
 * error text, and how one entry becomes a tree or a page. Nothing here reads a file or asks the
 * timeline provider, since the tests call the parser and the renderer directly.
 */
#include "widget/presentation/render-command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "widget/presentation/testing/view-fixtures.h"

namespace {

using testing::HasSubstr;

using namespace testing_support;

// The vector lives only for this call, which is enough because the result owns its strings.
std::expected<RenderArguments, std::string> parse(std::vector<std::string_view> arguments) {
    return parseRenderArguments(arguments);
}

TEST(RenderCommand, Arguments) {
    auto all = parse({"--family", "extraLarge", "--entry", "-", "--format", "html"});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->family, WidgetFamily::extraLarge);
    EXPECT_EQ(all->entryPath, "-");
    EXPECT_EQ(all->format, RenderFormat::html);

    // Only the family is given, so the entry path stays empty and the format falls back to the
    // tree.
    auto least = parse({"--family", "small"});
    ASSERT_TRUE(least);
    EXPECT_FALSE(least->entryPath);
    EXPECT_EQ(least->format, RenderFormat::tree);

    // Messages are compared whole. "Small" shows that family names are case-sensitive, and a valid
    // --format alone still leaves the family missing.
    const std::pair<std::vector<std::string_view>, std::string> wrong[] = {
        {{}, "missing option '--family'"},
        {{"--family"}, "option '--family' requires a value"},
        {{"--family", "huge"}, "invalid family 'huge': expected small, medium, large or extraLarge"},
        {{"--family", "Small"}, "invalid family 'Small': expected small, medium, large or extraLarge"},
        {{"--format", "tree"}, "missing option '--family'"},
        {{"--family", "small", "--format", "png"}, "invalid format 'png': expected tree or html"},
        {{"--family", "small", "--family", "large"}, "option '--family' given twice"},
        {{"--family", "small", "--entry", "a", "--entry", "b"}, "option '--entry' given twice"},
        {{"--family", "small", "extra"}, "unexpected argument 'extra'"},
        {{"--family", "small", "--size", "2"}, "unknown option '--size'"},
    };
    for (const auto& [arguments, mistake] : wrong) {
        auto parsed = parseRenderArguments(arguments);
        ASSERT_FALSE(parsed) << mistake;
        EXPECT_EQ(parsed.error(), mistake);
    }
}

TEST(RenderCommand, TreeAndPage) {
    // A signed-out entry needs no tasks, so the output depends on little besides the family and
    // the format.
    TasksEntry entry{wednesdayAfternoon(), SignedOutContent{}, std::nullopt};
    auto tree = renderEntry(entry, RenderFormat::tree, environment(WidgetFamily::medium), wednesdayAfternoon());
    // The prefix pins the widget URL as the first modifier of the outermost element, and the
    // suffix pins the closing line feed.
    EXPECT_TRUE(tree.starts_with(R"({"type":"group","modifiers":[{"type":"widgetURL","url":"quelt://my-tasks"})"));
    EXPECT_TRUE(tree.ends_with("}\n"));

    auto page = renderEntry(entry, RenderFormat::html, environment(WidgetFamily::medium), wednesdayAfternoon());
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    EXPECT_THAT(page, HasSubstr("http-equiv=\"Content-Security-Policy\""));
    EXPECT_THAT(page, HasSubstr("data-family=\"medium\""));
    EXPECT_THAT(page, HasSubstr("Войдите в Quelt"));
}

}  // namespace
