// The host's answer to any request its transport can hand over: method, path, query, headers and
// the toggle body. Only a request naming this host once, and no other site as its maker, gets past
// the guard, and only one with the secret runs a toggle.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz-check.h"
#include "widget/host/host-routes.h"
#include "widget/host/nonce-source.h"
#include "widget/host/widget-board.h"
#include "common/ascii-text.h"

namespace {

constexpr std::string_view secret = "0123456789abcdef";

struct Site {
    WidgetBoard board;
    HostSite site;
    int toggles = 0;

    Site() {
        board.draw = [](const TasksEntry&, std::size_t, const ToggleLooks&) {
            return DrawnWidget{"<b>task</b>",
                               {CompleteTaskIntent{"card 1", "done"}, CompleteTaskIntent{"card 2", "done"}}};
        };
        resetBoard(board, 2);
        for (std::size_t i = 0; i < 2; ++i)
            showEntry(board, i, TasksEntry{Instant{0}, SignedOutContent{}, std::nullopt});
        site.board = &board;
        site.nonces = seededNonceSource().value();
        site.port = 8123;
        site.maxStreams = 4;
        site.secret = std::string{secret};
        site.run = "run1";
        site.routes.widgetNames = {"small", "large"};
        site.routes.galleryWanted = [] {};
        site.routes.galleryPage = [](const PageContext&) { return std::string{"<b>task</b>"}; };
        site.routes.widgetPage = [](std::size_t, const WidgetFrame& frame, const PageContext&) { return frame.html; };
        // The action ends at once, so the next input finds the toggle free again.
        site.routes.runToggle = [this](std::size_t, CompleteTaskIntent intent) {
            ++toggles;
            finishToggle(board, intent, failure(QueltError::unavailable, "refused"), BoardClock::now());
        };
    }
};

// "METHOD TARGET\n", then "Name: value\n" lines up to an empty line, then the body.
HostRequest requestFrom(std::string_view text) {
    HostRequest request;
    auto line = [&text] {
        auto end = text.find('\n');
        auto taken = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        return taken;
    };
    auto first = line();
    auto space = first.find(' ');
    request.method = std::string{first.substr(0, space)};
    auto target = space == std::string_view::npos ? std::string_view{} : first.substr(space + 1);
    auto question = target.find('?');
    request.path = std::string{target.substr(0, question)};
    if (question != std::string_view::npos) request.query = std::string{target.substr(question + 1)};
    while (!text.empty()) {
        auto header = line();
        if (header.empty()) break;
        auto colon = header.find(':');
        auto value = colon == std::string_view::npos ? std::string_view{} : header.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace_back(std::string{header.substr(0, colon)}, std::string{value});
    }
    request.body = std::string{text};
    return request;
}

// Every value of a header, whatever the case of its name.
std::vector<std::string_view> valuesOf(const HostRequest& request, std::string_view wanted) {
    std::vector<std::string_view> values;
    for (const auto& [name, value] : request.headers)
        if (asciiEqualsIgnoringCase(name, wanted)) values.push_back(value);
    return values;
}

bool namesThisHostOnce(const HostRequest& request) {
    auto hosts = valuesOf(request, "host");
    return hosts.size() == 1 &&
           (hosts[0] == "127.0.0.1:8123" || hosts[0] == "localhost:8123" || hosts[0] == "[::1]:8123");
}

// A request that names another site as its maker, or names one twice, gets nothing.
bool fromThisSiteOnly(const HostRequest& request) {
    auto sites = valuesOf(request, "sec-fetch-site");
    return sites.empty() || (sites.size() == 1 && (sites[0] == "none" || sites[0] == "same-origin"));
}

bool carriesTheSecret(const HostRequest& request) {
    for (const auto& [name, value] : request.headers)
        if (asciiEqualsIgnoringCase(name, "x-quelt-token") && value == secret) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Site* site = new Site;
    auto request = requestFrom({reinterpret_cast<const char*>(data), size});
    int togglesBefore = site->toggles;
    auto answer = answerRequest(site->site, request);
    if (answer.stream) endStream(site->site);
    bool waits = answer.stream || answer.gallery;
    if (!namesThisHostOnce(request)) {
        FUZZ_CHECK(answer.status == 400 || answer.status == 421);
        FUZZ_CHECK(answer.body.find("task") == std::string::npos && !waits);
    }
    // Another site's request gets nothing of the owner's: at most the page a followed link gets.
    if (!fromThisSiteOnly(request)) {
        FUZZ_CHECK(!waits && answer.body.find("<b>task</b>") == std::string::npos);
        FUZZ_CHECK(answer.body.find(secret) == std::string::npos && site->toggles == togglesBefore);
    }
    if (answer.gallery) FUZZ_CHECK(galleryAnswer(site->site).status == 200);
    if (site->toggles != togglesBefore) FUZZ_CHECK(carriesTheSecret(request) && request.method == "POST");
    FUZZ_CHECK(answer.status >= 200 && answer.status <= 599);
    return 0;
}
