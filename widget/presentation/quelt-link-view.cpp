/*
 * Without links the content comes back unwrapped, so a modifier the caller adds lands on the
 * content itself.
 */
#include "widget/presentation/quelt-link-view.h"

ui::Element QueltLinkView::body(const ui::Environment& environment) const {
    if (!environment.rendersLinks) return content;
    return ui::link(destination, content);
}
