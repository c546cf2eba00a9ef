/*
 * Builds the complete HTML text of the host's gallery page, single-widget page and linked page.
 * Each body starts with the host's style element, gets its own markup, and goes with the result of
 * pageOptions to ui::renderDocument. Drawings arrive as finished HTML, so they pass through
 * withPageNonce and are not escaped. On the widget page the script then takes over in the browser,
 * starting from the data attributes that widgetPageHtml wrote. Ids, class names and data
 * attributes are therefore a contract between the markup, the CSS and the scripts here, and have
 * to change together.
 */
#include "widget/host/widget-pages.h"

#include "widget/presentation/entry-html.h"
#include "widget/presentation/toolkit/html-renderer.h"
#include "widget/presentation/my-tasks-widget.h"

namespace {

// Streams new drawings into the page and posts toggle clicks. The page keeps its live timers
// running: the renderer's timer script finds the new timer texts by their attributes. Focus
// survives a new drawing: it returns to the same link or toggle, or, when that is gone (a task just
// completed), to whatever now stands at its place in the Tab order.
constexpr std::string_view widgetPageScript = R"JS((() => {
  const root = document.getElementById('quelt-widget');
  const away = document.getElementById('qh-away');
  const widget = root.dataset.widget;
  const nonce = document.currentScript.nonce;
  let token = root.dataset.token;
  let run = root.dataset.run;
  let version = Number(root.dataset.version);
  const focusable = () => [...root.querySelectorAll('a[href], button')];
  // A link by its address, a toggle by its task; the nth of equal keys stays the nth.
  const focusKeys = (list) => {
    const seen = new Map();
    return list.map((e) => {
      const key = e.getAttribute('href') ?? e.getAttribute('aria-describedby') ?? '';
      const n = seen.get(key) ?? 0;
      seen.set(key, n + 1);
      return key + '#' + n;
    });
  };
  const show = (frame) => {
    // A host started again counts its drawings afresh, and has a new secret.
    const newRun = frame.run !== undefined && frame.run !== run;
    if (!newRun && frame.version <= version) return;
    if (newRun) { run = frame.run; token = frame.token; }
    version = frame.version;
    root.dataset.version = String(version);
    const before = focusable();
    const place = before.indexOf(document.activeElement);
    const key = place >= 0 ? focusKeys(before)[place] : null;
    root.innerHTML = frame.html.replaceAll('nonce="qh-page-nonce"', 'nonce="' + nonce + '"');
    if (place < 0) return;
    const after = focusable();
    const same = focusKeys(after).indexOf(key);
    after[same >= 0 ? same : Math.min(place, after.length - 1)]?.focus();
  };
  // While the stream is away (the host stopped or restarted, refused, or the network failed), the
  // page says since when it shows what it shows, and tries again, less often the longer it fails.
  let lastCurrent = new Date();
  let failures = 0;
  let events = null;
  const connect = () => {
    events = new EventSource('/events/' + widget + '?since=' + version + '&run=' + encodeURIComponent(run));
    events.addEventListener('open', () => {
      failures = 0;
      away.hidden = true;
    });
    events.addEventListener('widget', (event) => {
      lastCurrent = new Date();
      show(JSON.parse(event.data));
    });
    events.addEventListener('error', () => {
      events.close();
      if (away.hidden) {
        // in the drawing's own time format: its locale's short style, in its zone
        const drawn = root.querySelector('[data-time-locale]')?.dataset ?? {};
        const time = lastCurrent.toLocaleTimeString(drawn.timeLocale || document.documentElement.lang,
          { timeStyle: 'short', timeZone: drawn.timeZone || undefined });
        away.textContent = 'Обновлено ' + time;
        away.hidden = false;
      }
      const delay = Math.min(30000, 1000 * 2 ** Math.min(failures, 5));
      failures += 1;
      setTimeout(connect, delay * (0.8 + Math.random() * 0.4));
    });
  };
  // Until the stream fails, what the page shows is current.
  setInterval(() => { if (away.hidden) lastCurrent = new Date(); }, 10000);
  connect();
  root.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-toggle-index]');
    if (!button) return;
    event.preventDefault();
    event.stopPropagation();
    // A click the host does not take (a drawing long gone) is shown as refused, not dropped silently.
    const refused = () => {
      button.classList.add('qh-refused');
      setTimeout(() => button.classList.remove('qh-refused'), 1200);
    };
    fetch('/toggle', {
      method: 'POST',
      headers: {'Content-Type': 'application/json', 'X-Quelt-Token': token},
      body: JSON.stringify({widget, version, toggle: Number(button.dataset.toggleIndex)}),
    }).then((response) => { if (!response.ok) refused(); }, refused);
  });
})();)JS";

// Gallery previews are pictures: nothing in them runs an action.
constexpr std::string_view galleryScript = R"JS(document.addEventListener('click', (event) => {
  if (event.target.closest('button[data-toggle-index]')) { event.preventDefault(); event.stopPropagation(); }
}, true);)JS";

// The refusal animation runs three times 0.2 s, so it is over after 0.6 s, while the page script
// keeps the qh-refused class for 1.2 s; the outline stays for the rest of that time. With reduced
// motion the outline alone marks the refusal.
constexpr std::string_view hostStyle = R"CSS(
.qh-gallery { padding: 24px; font-family: system-ui, sans-serif; }
.qh-gallery-title { font-size: 22px; font-weight: 700; margin: 0 0 4px; }
.qh-gallery-description { margin: 0 0 24px; max-width: 60em; opacity: 0.7; }
.qh-previews { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }
.qh-preview { display: flex; flex-direction: column; gap: 8px; }
.qh-preview a.qh-open { font-size: 13px; color: inherit; opacity: 0.7; }
.qh-refused { animation: qh-refused 0.2s ease-in-out 3; outline: 2px solid var(--qw-red); border-radius: 50%; }
@keyframes qh-refused { 0%, 100% { transform: none; } 33% { transform: translateX(-2px); } 66% { transform: translateX(2px); } }
@media (prefers-reduced-motion: reduce) { .qh-refused { animation: none; } }
.qh-away { position: fixed; left: 0; right: 0; bottom: 0; margin: 0; padding: 2px 8px; font: 11px/16px system-ui, sans-serif; color: CanvasText; background: Canvas; border-top: 1px solid GrayText; z-index: 1; }
.qh-away[hidden] { display: none; }
@media (prefers-contrast: more) { .qh-gallery-description, .qh-preview a.qh-open { opacity: 1; } }
)CSS";

// The page's own nonce where the drawings left a place for one.
std::string withPageNonce(std::string_view fragment, const PageContext& context) {
    // Built once, on the first call. widgetPageScript spells out the same attribute text in its
    // replaceAll call, so a changed fragmentNonceSlot needs the same change there, or drawings
    // streamed in later would keep the placeholder.
    static const std::string slot = "nonce=\"" + std::string{fragmentNonceSlot} + "\"";
    std::string out;
    std::size_t from = 0;
    // The body moves `from` past the slot before the next search starts there, so inserted text is
    // never searched again. For <style nonce="qh-page-nonce"> the slot is found at 7 and is 21
    // characters long, so copying goes on at 28 with the closing bracket.
    for (auto at = fragment.find(slot); at != std::string_view::npos; at = fragment.find(slot, from)) {
        out.append(fragment.substr(from, at - from)).append("nonce=\"" + ui::escaped(context.nonce) + "\"");
        from = at + slot.size();
    }
    // The tail after the last slot. Without any slot `from` is still 0 and the fragment comes out
    // unchanged; with a slot at the very end the tail is empty.
    return out.append(fragment.substr(from));
}

// The style needs the page's nonce because the response's policy decides which inline styles
// apply. The CSS goes in unescaped, as entities are not decoded inside a style element.
std::string styleElement(const PageContext& context) {
    return "<style nonce=\"" + ui::escaped(context.nonce) + "\">" + std::string{hostStyle} + "</style>";
}

// Takes the options by value, so the caller's preset is adjusted as a copy. An empty script is
// allowed: linkedPageHtml passes one.
ui::DocumentOptions pageOptions(ui::DocumentOptions options, const PageContext& context, std::string_view script) {
    // The page script reads the nonce back from its own script element and writes it into each
    // drawing it streams in, so one value has to serve the whole page.
    options.cspNonce = context.nonce;
    options.contentSecurityPolicy = false;  // the response header carries the policy
    options.extraScript = std::string{script};
    return options;
}

}  // namespace

// Previews appear in the order given; an empty list leaves the title and description above an
// empty box. Nothing from context but the nonce gets into this page, so it holds neither the
// secret nor the run, and its script opens no stream.
std::string galleryPageHtml(const std::vector<GalleryPreview>& previews, const PageContext& context) {
    std::string body = styleElement(context) + "<div class=\"qh-gallery\">";
    body += "<h1 class=\"qh-gallery-title\">" + ui::escaped(MyTasksWidget::displayName) + "</h1>";
    body += "<p class=\"qh-gallery-description\">" + ui::escaped(MyTasksWidget::description) + "</p>";
    body += "<div class=\"qh-previews\">";
    for (const auto& preview : previews) {
        // The same name becomes the data-family attribute and the last part of the widget's path.
        // It is inserted as it is, so a family's name must need no escaping in either place; the
        // title, meant for people, is escaped.
        auto name = std::string{familyName(preview.family)};
        body += "<section class=\"qh-preview\" data-family=\"" + name + "\">" +
                withPageNonce(preview.fragmentHtml, context);
        body += "<a class=\"qh-open\" href=\"/widget/" + name + "\">" + ui::escaped(familyTitle(preview.family)) +
                "</a></section>";
    }
    body += "</div></div>";
    return ui::renderDocument(body, pageOptions(galleryPageOptions(), context, galleryScript));
}

// The frame drawn here is the script's starting point. With version 7 the page connects with
// since=7, ignores a frame of version 7 or lower from the same run, and replaces the drawing at 8.
// A frame with another run is taken whatever its version.
std::string widgetPageHtml(WidgetFamily family, const WidgetFrame& frame, const PageContext& context) {
    std::string body = styleElement(context);
    // The script reads these four attributes once at the start: widget and version go into the
    // stream's address and the toggle request, run into the stream's address, and token into the
    // request header.
    body += "<div id=\"quelt-widget\" data-widget=\"" + std::string{familyName(family)} + "\" data-version=\"" +
            std::to_string(frame.version) + "\" data-token=\"" + ui::escaped(context.secret) + "\" data-run=\"" +
            ui::escaped(context.run) + "\">";
    body += withPageNonce(frame.html, context);
    // The notice stands outside the widget's div because every new drawing replaces that div's
    // whole content. It starts hidden, and the script also uses that hidden state as its sign that
    // the stream is up.
    body += "</div><p id=\"qh-away\" class=\"qh-away\" role=\"status\" hidden></p>";
    return ui::renderDocument(body, pageOptions(placedPageOptions(family), context, widgetPageScript));
}

std::string linkedPageHtml(std::string_view url, std::string_view target, const PageContext& context) {
    // Drops the last character of url, which is expected to be a slash, because target begins with
    // one: "host/" and "/widget/x" give "host/widget/x". The result is escaped here, so it is
    // inserted below without a second escaping.
    auto address = ui::escaped(std::string{url.substr(0, url.size() - 1)} + std::string{target});
    // Exactly "/" means the gallery; any other target is described as a widget.
    auto what =
        target == "/" ? std::string_view{"Галерея виджетов открывается"} : std::string_view{"Виджет открывается"};
    std::string body = styleElement(context) + "<div class=\"qh-gallery\">";
    body += "<h1 class=\"qh-gallery-title\">" + ui::escaped(MyTasksWidget::displayName) + "</h1>";
    body += "<p>Эта страница открыта по ссылке с другого сайта, поэтому здесь ничего не показано.</p>";
    // The link uses the path alone and so stays on the host that served the page, while the
    // visible text shows the full address.
    body += "<p>" + std::string{what} + " по адресу <a href=\"" + ui::escaped(target) + "\">" + address + "</a>.</p>";
    body += "</div>";
    return ui::renderDocument(body, pageOptions(galleryPageOptions(), context, {}));
}
