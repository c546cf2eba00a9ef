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
//   renderDocument        the page around one or more fragments: base stylesheet (colours for light
//                         and dark appearance, fonts), the live timer script, an optional CSP.
//
// Every text and attribute is escaped; a link opens only URLs of the widget's own scheme (any other
// destination is drawn as plain content). The renderer knows no widget: who the widget is comes in
// a WidgetIdentity, and its toggles' intents are values it compares and hands back.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "widget/time/instant.h"
#include "widget/presentation/toolkit/view-toolkit.h"
#include "widget/presentation/toolkit/widget-family.h"

namespace ui {

// Who a widget is, for its box on a page.
struct WidgetIdentity {
    std::string kind;         // the box's data-kind
    std::string displayName;  // the accessible name of the link the widget URL puts over the box
    std::string linkScheme;   // the scheme, with its colon, of the only URLs links and the widget URL open
};

struct FragmentOptions {
    std::string cspNonce;  // put on the fragment's <style>; empty: no nonce attribute
    // False: a picture. Toggles are drawn with their off look as plain content, no control, and
    // the fragment lists none.
    bool liveToggles = true;
    Instant now = instantNow();  // the first text of live timers, before the script takes over
    int headingLevel = 1;        // of the widget's name: 1 alone on a page, 2 under a page's own heading
    // How the drawing writes a time of day, for the page's own times to follow: the locale (a BCP
    // 47 tag, ICU's short time style) and the zone (a tz database name); on the widget's box as
    // data-time-locale and data-time-zone, each left out when empty.
    std::string timeLocale;
    std::string timeZone;
};

// A completion toggle in a fragment: the <button> carries data-toggle-index="<index>".
struct ToggleBinding {
    int index = 0;
    Intent intent;
    friend bool operator==(const ToggleBinding&, const ToggleBinding&) = default;
};

struct HtmlFragment {
    // <div class="qw-widget" data-family="…" …>…</div>: a box of the family's size with the
    // widget URL over the whole of it, the content inside the margins, and a <style> for both.
    std::string html;
    std::vector<ToggleBinding> toggles;  // in document order
};

// `togglesOn`: toggles the host reports as on (a click it is running), drawn with their on look,
// and the invalidatable content around each drawn pending.
[[nodiscard]] HtmlFragment renderWidgetFragment(const Element& root, const WidgetIdentity& identity,
                                                WidgetFamily family, const FragmentOptions& options,
                                                std::span<const Intent> togglesOn = {});

// How a page holds its widgets: a placed widget fills a view of exactly its family's size, with
// nothing around it and no scrolling (the desktop shell shows it in a frameless window of that
// size); a gallery sets its previews out with room and shadows around them.
enum class PageLayout { placed, gallery };

struct DocumentOptions {
    PageLayout layout = PageLayout::placed;
    std::string title;
    std::string language;               // the document's lang, a BCP 47 tag ("ru")
    std::string cspNonce;               // on the page's <style> and <script> elements
    bool contentSecurityPolicy = true;  // add a <meta> CSP allowing only this nonce (needs a nonce)
    std::string extraScript;            // trusted script of the host, put in its own nonce'd <script>
};

// A whole document: <!doctype html>, the base stylesheet, `body` (fragments, already HTML) and the
// alert region for announcements in the page's one main landmark, the live timer and announcement
// scripts.
[[nodiscard]] std::string renderDocument(std::string_view body, const DocumentOptions& options);

// The pieces of renderDocument, for a host that builds its own page.
[[nodiscard]] std::string pageStylesheet();
[[nodiscard]] std::string liveTimerScript();
// Says the drawings' announcements (AccessibilityAnnouncement) through the page's alert region,
// each once while it stays on the page.
[[nodiscard]] std::string announcementScript();
// The one policy of every page: nothing loads from outside; styles and scripts run only with the
// nonce, images only as data: URLs; no base URL, no form posts. A page whose script talks back to
// its own origin allows that; a policy sent as a response header can also keep other origins from
// framing the page (a <meta> policy cannot say that).
struct PolicyAllowances {
    bool connectToSelf = false;  // connect-src 'self'
    bool framedBySelf = false;   // frame-ancestors 'self' (response headers only)
};
// "default-src 'none'; style-src 'nonce-…'; script-src 'nonce-…'; img-src data:; [connect-src
// 'self'; ]base-uri 'none'; form-action 'none'[; frame-ancestors 'self']".
[[nodiscard]] std::string strictContentSecurityPolicy(std::string_view nonce, PolicyAllowances allowances = {});

// The live timer's text for an elapsed time: m:ss under an hour, h:mm:ss from an hour on; a
// negative time shows 0:00.
[[nodiscard]] std::string elapsedTimerText(double seconds);

// Text and attribute escaping (&, <, >, ", ' and NUL).
void appendEscaped(std::string& out, std::string_view text);
[[nodiscard]] std::string escaped(std::string_view text);

// A fresh nonce from the system's random source (base64 of 18 bytes).
[[nodiscard]] std::string randomNonce();

}  // namespace ui
