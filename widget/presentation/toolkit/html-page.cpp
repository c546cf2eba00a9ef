// The page around the widget fragments: base stylesheet, live timer script, policy, escaping.
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "widget/presentation/toolkit/html-renderer.h"

namespace ui {

namespace {

// Rule order matters here. The dark, high-contrast and combined :root blocks have equal
// specificity, so the later one wins, and the combined block must stay last. The reset sits in
// :where, which has no specificity, so the fragments' generated classes override it. The content
// layer lies over the widget-wide link and lets clicks through to it, while links and buttons
// inside take their own clicks back. Renaming a --qw- colour variable means changing
// css-values.cpp as well.
constexpr std::string_view baseStylesheet = R"css(
:root{color-scheme:light dark;
--qw-sans:system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","DejaVu Sans",sans-serif;
--qw-rounded:ui-rounded,"SF Pro Rounded","Nunito","Varela Round",system-ui,-apple-system,"Noto Sans","DejaVu Sans",sans-serif;
--qw-primary:rgb(0 0 0/.85);--qw-secondary:rgb(0 0 0/.58);--qw-red:rgb(255 59 48);--qw-orange:rgb(255 149 0);
--qw-white:#fff;--qw-background:#fff;--qw-separator:rgb(0 0 0/.1);--qw-page:#e9e9ee;--qw-focus:#d45400}
@media (prefers-color-scheme:dark){:root{
--qw-primary:rgb(255 255 255/.85);--qw-secondary:rgb(255 255 255/.55);--qw-red:rgb(255 69 58);--qw-orange:rgb(255 159 10);
--qw-background:#232325;--qw-separator:rgb(255 255 255/.12);--qw-page:#121214;--qw-focus:color(srgb 1 .408 .02)}}
@media (prefers-contrast:more){:root{
--qw-primary:#000;--qw-secondary:rgb(0 0 0/.78);--qw-red:rgb(190 0 18);--qw-orange:rgb(178 46 0);--qw-separator:rgb(0 0 0/.35)}}
@media (prefers-contrast:more) and (prefers-color-scheme:dark){:root{
--qw-primary:#fff;--qw-secondary:rgb(255 255 255/.8);--qw-red:rgb(255 105 97);--qw-orange:rgb(255 179 64);
--qw-separator:rgb(255 255 255/.35)}}
body.qw-page{margin:0;background:var(--qw-page)}
.qw-gallery .qw-main{min-height:100vh;display:flex;flex-wrap:wrap;gap:24px;align-items:center;justify-content:center;
padding:24px;box-sizing:border-box}
body.qw-placed{background:transparent}
.qw-placed .qw-main{min-height:100vh;display:grid;place-items:safe center}
.qw-placed .qw-widget{box-shadow:none}
.qw-widget{position:relative;flex:none;overflow:hidden;border-radius:22px;font-family:var(--qw-sans);font-size:13px;
line-height:16px;font-weight:400;color:var(--qw-primary);text-align:start;-webkit-font-smoothing:antialiased;
box-shadow:0 1px 3px rgb(0 0 0/.12),0 8px 24px rgb(0 0 0/.08)}
:where(.qw-widget,.qw-widget *){box-sizing:border-box;margin:0;padding:0}
.qw-background{background:var(--qw-background)}
.qw-content{position:absolute;display:flex;justify-content:center;align-items:center;pointer-events:none}
.qw-content a,.qw-content button{pointer-events:auto}
.qw-widget-url{position:absolute;inset:0;border-radius:inherit}
.qw-list{list-style:none}
.qw-announcer{position:absolute;top:0;left:0;width:1px;height:1px;overflow:hidden;clip-path:inset(50%);white-space:nowrap}
.qw-link{color:inherit;text-decoration:none;cursor:pointer;border-radius:6px;min-height:24px}
.qw-toggle{appearance:none;background:none;border:0;border-radius:50%;font:inherit;color:inherit;cursor:pointer}
.qw-link:focus-visible,.qw-toggle:focus-visible,.qw-widget-url:focus-visible{outline:2px solid var(--qw-focus);outline-offset:1px}
.qw-widget-url:focus-visible{outline-offset:-3px}
@media (prefers-contrast:more){.qw-link:focus-visible,.qw-toggle:focus-visible,.qw-widget-url:focus-visible{outline-width:3px}}
.qw-divider{position:relative}
.qw-divider-h{height:0}
.qw-divider-h::after{content:"";position:absolute;left:0;right:0;top:-.5px;height:1px;background:var(--qw-separator)}
.qw-divider-v{width:0}
.qw-divider-v::after{content:"";position:absolute;top:0;bottom:0;left:-.5px;width:1px;background:var(--qw-separator)}
.qw-pending{animation:qw-pending 1.2s ease-in-out infinite alternate}
@keyframes qw-pending{from{opacity:.55}to{opacity:.3}}
@media (prefers-reduced-motion:reduce){.qw-pending{animation:none;opacity:.45}}
@media (prefers-contrast:more){.qw-pending{animation:none;opacity:.7}}
)css";

// Finds every live timer text, writes its elapsed time, and wakes again when the next of them
// turns a second. It looks the timers up on every tick, so fragments swapped in later count too.
constexpr std::string_view timerScript = R"js(
(function(){
function text(s){s=Math.max(0,Math.floor(s));var h=Math.floor(s/3600),m=Math.floor(s/60)%60,x=s%60;
return (h>0?h+":"+(m<10?"0":""):"")+m+":"+(x<10?"0":"")+x;}
function tick(){var now=Date.now(),wait=1000;
document.querySelectorAll("[data-timer-since]").forEach(function(e){
var since=Number(e.getAttribute("data-timer-since"));if(!isFinite(since))return;
var ms=now-since,t=text(ms/1000);if(e.textContent!==t)e.textContent=t;
var left=ms<0?1000:1000-ms%1000;if(left<wait)wait=left;});
setTimeout(tick,wait+5);}
tick();
})();
)js";

// Says each announcement of the drawings once through the page's one alert region: it looks when
// the page changes (a drawing swapped in), says the keys it has not seen, and forgets the keys that
// went away, so a drawing that still carries one stays quiet and one that comes back is said again.
constexpr std::string_view announcerScript = R"js(
(function(){
var region=document.querySelector(".qw-announcer");if(!region)return;
var present=new Set();
function look(){var now=new Set(),fresh=[];
document.querySelectorAll("[data-announce-key]").forEach(function(e){var k=e.getAttribute("data-announce-key");
if(!now.has(k)&&!present.has(k))fresh.push(e.getAttribute("data-announce"));now.add(k);});
present=now;if(!fresh.length)return;
region.textContent="";setTimeout(function(){region.textContent=fresh.join(" ");},50);}
look();new MutationObserver(look).observe(document.body,{childList:true,subtree:true});
})();
)js";

// The leading space lets the result follow a tag name directly. With an empty nonce the tag stays
// bare.
std::string nonceAttribute(std::string_view nonce) {
    if (nonce.empty()) return {};
    std::string out = " nonce=\"";
    appendEscaped(out, nonce);
    out += '"';
    return out;
}

}  // namespace

// Covers element text and quoted attribute values alike. The special characters are all ASCII, so
// the bytes of longer UTF-8 sequences pass through unchanged. A zero byte becomes U+FFFD, the
// replacement character. Call it once per value, since a second pass turns &amp; into &amp;amp;.
// `text` must not point into `out`, whose buffer may move as it grows.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '\0':
            out += "\xEF\xBF\xBD";
            break;
        default:
            out += c;
        }
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Must format exactly as text() in timerScript does; otherwise the drawn time would change its
// look at the script's first tick.
std::string elapsedTimerText(double seconds) {
    // The negated test also catches NaN, which compares false with everything, so NaN and negative
    // times both show 0:00.
    if (!(seconds > 0)) seconds = 0;
    // The cap comes before the cast because converting a double that is out of range for long
    // long, infinity included, is undefined.
    auto whole = static_cast<long long>(std::floor(std::min(seconds, 1e12)));
    // 3725 seconds give 1, 2 and 5, shown as 1:02:05, and 65 seconds show as 1:05. Minutes are
    // padded only when hours stand before them.
    long long hours = whole / 3600, minutes = whole / 60 % 60, secs = whole % 60;
    char buffer[48];
    if (hours > 0)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", hours, minutes, secs);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", minutes, secs);
    return buffer;
}

std::string pageStylesheet() { return std::string{baseStylesheet}; }
std::string liveTimerScript() { return std::string{timerScript}; }
std::string announcementScript() { return std::string{announcerScript}; }

// Everything not listed is refused through default-src, so without connectToSelf the page's
// scripts cannot fetch at all. Styles need the nonce too, and style attributes cannot carry one,
// so declarations have to go into a <style> element, as the renderer does. The nonce is inserted
// as it is and must hold no quotes, spaces or semicolons.
std::string strictContentSecurityPolicy(std::string_view nonce, PolicyAllowances allowances) {
    std::string n{nonce};
    std::string policy =
        "default-src 'none'; style-src 'nonce-" + n + "'; script-src 'nonce-" + n + "'; img-src data:; ";
    if (allowances.connectToSelf) policy += "connect-src 'self'; ";
    policy += "base-uri 'none'; form-action 'none'";
    if (allowances.framedBySelf) policy += "; frame-ancestors 'self'";
    return policy;
}

// `body` and extraScript go in unescaped: the first must be finished markup, such as the html of
// renderWidgetFragment, and the second must not contain a closing script tag. The language and
// title are plain text and are escaped here.
std::string renderDocument(std::string_view body, const DocumentOptions& options) {
    std::string out = "<!doctype html>\n<html lang=\"";
    appendEscaped(out, options.language);
    out += "\"><head><meta charset=\"utf-8\">";
    // Without a nonce the policy would block the page's own style and scripts, so it is left out.
    // The meta tag has to come before them, because a policy given this way governs only what
    // follows it.
    if (options.contentSecurityPolicy && !options.cspNonce.empty()) {
        out += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
        appendEscaped(out, strictContentSecurityPolicy(options.cspNonce));
        out += "\">";
    }
    out +=
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<meta name=\"color-scheme\" content=\"light dark\"><title>";
    appendEscaped(out, options.title);
    out += "</title><style" + nonceAttribute(options.cspNonce) + ">" + pageStylesheet() + "</style></head>";
    out += options.layout == PageLayout::placed ? "<body class=\"qw-page qw-placed\">"
                                                : "<body class=\"qw-page qw-gallery\">";
    out += "<main class=\"qw-main\">";
    out += body;
    // The region must be in the page before announcerScript runs, since the script looks for it
    // once and stops if it finds none. It starts empty because an alert region speaks when its
    // content changes.
    out += "<div class=\"qw-announcer\" role=\"alert\"></div></main>";
    // Both scripts are self-contained function calls ending in ';', so they can share one element.
    // At the end of the body they find the drawings already parsed.
    out += "<script" + nonceAttribute(options.cspNonce) + ">" + liveTimerScript() + announcementScript() + "</script>";
    if (!options.extraScript.empty())
        out += "<script" + nonceAttribute(options.cspNonce) + ">" + options.extraScript + "</script>";
    out += "</body></html>\n";
    return out;
}

// Base64 of 18 random bytes. As 18 is a multiple of three, the result is 24 characters with no '='
// padding, and bytes[i + 2] stays in range. Use a new one for each page, since a nonce that
// repeats can be known in advance.
std::string randomNonce() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::random_device source;
    std::array<std::uint8_t, 18> bytes{};
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(source() & 0xFF);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form 24 bits, read as four 6-bit indexes from the top. Bytes 1, 2, 3 give
        // indexes 0, 16, 8, 3, which is "AQID".
        std::uint32_t chunk = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[(chunk >> 18) & 63];
        out += alphabet[(chunk >> 12) & 63];
        out += alphabet[(chunk >> 6) & 63];
        out += alphabet[chunk & 63];
    }
    return out;
}

}  // namespace ui
