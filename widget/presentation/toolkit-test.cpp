#include <gtest/gtest.h>

#include "widget/presentation/html-renderer.h"
#include "widget/presentation/layout-metrics.h"
#include "widget/presentation/tree-json.h"

namespace {
using namespace ui;

TEST(Toolkit, Smoke) {
    auto tree = vstack(HorizontalAlignment::leading, 2, {text("a<b").font(Font::system(11)), spacer(0)});
    auto fragment = renderWidgetFragment(tree, WidgetFamily::small, HtmlOptions{});
    EXPECT_NE(fragment.html.find("a&lt;b"), std::string::npos);
    EXPECT_NE(treeJsonText(tree).find("vstack"), std::string::npos);
}

}  // namespace
