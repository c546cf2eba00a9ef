#pragma once
// Draws an element tree as HTML/CSS that a browser lays out the way the toolkit would: stacks and
// spacers as flexbox, frames as boxes of fixed or bounded size, symbols as inline SVG, every line of
// text a fixed height (layout-metrics.h). The output loads nothing from outside and carries no
// inline style attributes, so it works under a strict Content-Security-Policy: its rules sit in a
// <style> element with the caller's nonce, one class per distinct declaration block, named by a
// hash of the block (two fragments on one page never disagree about a class).
//
// Two levels, so that a host can replace one widget on a live page:
//   renderWidgetFragment  one placed widget: the widget's box for its family, its content margins,
//                         its own <style>, and the list of completion toggles in it;
//   renderPage            the page around one or more fragments: base stylesheet (colours for light
//                         and dark appearance, fonts), the live timer script, an optional CSP.
//
// Every text and attribute is escaped; a link opens only "quelt:" URLs (any other destination is
// drawn as plain content).

#include <string>
#include <string_view>
#include <vector>

#include "widget/actions/complete-task-intent.h"
#include "widget/data/instant.h"
#include "widget/presentation/view-toolkit.h"
#include "widget/presentation/widget-family.h"

namespace ui {

struct HtmlOptions {
    std::string cspNonce;  // put on the fragment's <style>; empty: no nonce attribute
    // Toggles the host reports as on (a click it is running): drawn with their on look, and the
    // invalidatable content around each drawn pending.
    std::vector<CompleteTaskIntent> togglesOn;
    // False: a picture. Toggles are drawn with their off look as plain content, no control, and
    // the fragment lists none.
    bool liveToggles = true;
    Instant now = instantNow();  // the first text of live timers, before the script takes over
    int headingLevel = 1;        // of the widget's name: 1 alone on a page, 2 under a page's own heading
};

// A completion toggle in a fragment: the <button> carries data-toggle-index="<index>".
struct ToggleBinding {
    int index = 0;
    CompleteTaskIntent intent;
    friend bool operator==(const ToggleBinding&, const ToggleBinding&) = default;
};

struct HtmlFragment {
    // <div class="qw-widget" data-family="…" …>…</div>: a box of the family's size with the
    // widget URL over the whole of it, the content inside the margins, and a <style> for both.
    std::string html;
    std::vector<ToggleBinding> toggles;  // in document order
};

[[nodiscard]] HtmlFragment renderWidgetFragment(const Element& root, WidgetFamily family, const HtmlOptions& options);

struct PageOptions {
    std::string title = "Мои задачи";
    std::string cspNonce;               // on the page's <style> and <script> elements
    bool contentSecurityPolicy = true;  // add a <meta> CSP allowing only this nonce (needs a nonce)
    std::string extraScript;            // trusted script of the host, put in its own nonce'd <script>
};

// A whole document: <!doctype html>, the base stylesheet, `body` (fragments, already HTML) in the
// page's one main landmark, the live timer script.
[[nodiscard]] std::string renderPage(std::string_view body, const PageOptions& options);

// The pieces of renderPage, for a host that builds its own page.
[[nodiscard]] std::string pageStylesheet();
[[nodiscard]] std::string liveTimerScript();
// "default-src 'none'; style-src 'nonce-…'; script-src 'nonce-…'; img-src data:; base-uri 'none';
// form-action 'none'".
[[nodiscard]] std::string contentSecurityPolicy(std::string_view nonce);

// The live timer's text for an elapsed time: m:ss under an hour, h:mm:ss from an hour on; a
// negative time shows 0:00.
[[nodiscard]] std::string elapsedTimerText(double seconds);

// Text and attribute escaping (&, <, >, ", ' and NUL).
void appendEscaped(std::string& out, std::string_view text);
[[nodiscard]] std::string escaped(std::string_view text);

// A fresh nonce from the system's random source (base64 of 18 bytes).
[[nodiscard]] std::string randomNonce();

}  // namespace ui
