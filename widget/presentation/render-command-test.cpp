#include "widget/presentation/render-command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "widget/presentation/testing/view-fixtures.h"

namespace {

using testing::HasSubstr;

using namespace testing_support;

std::optional<RenderArguments> parse(std::vector<std::string_view> arguments) {
    return parseRenderArguments(arguments);
}

TEST(RenderCommand, Arguments) {
    auto all = parse({"--family", "extraLarge", "--entry", "-", "--format", "html"});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->family, WidgetFamily::extraLarge);
    EXPECT_EQ(all->entryPath, "-");
    EXPECT_EQ(all->format, RenderFormat::html);

    auto least = parse({"--family", "small"});
    ASSERT_TRUE(least);
    EXPECT_FALSE(least->entryPath);
    EXPECT_EQ(least->format, RenderFormat::tree);

    for (auto wrong : std::vector<std::vector<std::string_view>>{
             {},
             {"--family"},
             {"--family", "huge"},
             {"--family", "Small"},
             {"--format", "tree"},
             {"--family", "small", "--format", "png"},
             {"--family", "small", "--family", "large"},
             {"--family", "small", "--entry", "a", "--entry", "b"},
             {"--family", "small", "extra"},
         })
        EXPECT_FALSE(parseRenderArguments(wrong));
}

TEST(RenderCommand, TreeAndPage) {
    TasksEntry entry{wednesdayAfternoon(), SignedOutContent{}, std::nullopt};
    auto tree = renderEntry(entry, RenderFormat::tree, environment(WidgetFamily::medium), wednesdayAfternoon());
    EXPECT_TRUE(tree.starts_with(R"({"type":"group","modifiers":[{"type":"widgetURL","url":"quelt://my-tasks"})"));
    EXPECT_TRUE(tree.ends_with("}\n"));

    auto page = renderEntry(entry, RenderFormat::html, environment(WidgetFamily::medium), wednesdayAfternoon());
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    EXPECT_THAT(page, HasSubstr("http-equiv=\"Content-Security-Policy\""));
    EXPECT_THAT(page, HasSubstr("data-family=\"medium\""));
    EXPECT_THAT(page, HasSubstr("Войдите в Quelt"));
}

}  // namespace
