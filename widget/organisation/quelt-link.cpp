#include "widget/organisation/quelt-link.h"

#include <optional>
#include <vector>

#include "widget/records/percent-encoding.h"

namespace {

enum class Component { host, pathSegment, queryValue };

// Besides letters and digits, each component keeps the unreserved "-._~" and what may stand in
// it without changing its meaning.
std::string_view keptPunctuation(Component component) {
    switch (component) {
    case Component::host:
        return "-._~!$&'()*+,;=";
    case Component::pathSegment:
        return "-._~!$'()*+,;:@";
    case Component::queryValue:
        return "-._~!$'()*,;:@/";
    }
    return "-._~";
}

void appendEncoded(std::string& out, std::string_view text, Component component) {
    appendPercentEncoded(out, text, keptPunctuation(component));
}

// A host name may carry percent-encoded bytes only for non-ASCII text; an ASCII character that
// is not allowed raw has no valid form there.
[[nodiscard]] std::optional<std::string> encodeHost(std::string_view host) {
    for (char ch : host) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 && !standsUnencoded(ch, keptPunctuation(Component::host))) return std::nullopt;
    }
    std::string out;
    appendEncoded(out, host, Component::host);
    return out;
}

std::vector<std::string_view> routeSegments(std::string_view route) {
    std::vector<std::string_view> segments;
    while (!route.empty()) {
        auto slash = route.find('/');
        auto segment = route.substr(0, slash);
        if (!segment.empty()) segments.push_back(segment);
        route = slash == std::string_view::npos ? std::string_view{} : route.substr(slash + 1);
    }
    return segments;
}

// A segment that is "." or ".." entirely would be read as a step in place or up: its dots are
// encoded, so it stays a name.
void appendSegment(std::string& out, std::string_view segment) {
    if (segment == "." || segment == "..") {
        for (std::size_t i = 0; i < segment.size(); ++i) out += "%2E";
        return;
    }
    appendEncoded(out, segment, Component::pathSegment);
}

void appendQuery(std::string& out, std::string_view boardId, std::string_view workspaceId) {
    out += "?board=";
    appendEncoded(out, boardId, Component::queryValue);
    out += "&workspace=";
    appendEncoded(out, workspaceId, Component::queryValue);
}

// scheme "://" host, or scheme ":" alone when there is no host.
[[nodiscard]] std::optional<std::string> linkStart(std::optional<std::string_view> host) {
    if (!host) return std::string("quelt:");
    auto encoded = encodeHost(*host);
    if (!encoded) return std::nullopt;
    return "quelt://" + *encoded;
}

}  // namespace

const std::string& QueltLink::myTasks() {
    static const std::string link = "quelt://my-tasks";
    return link;
}

const std::string& QueltLink::newTask() {
    static const std::string link = "quelt://new-task";
    return link;
}

std::string QueltLink::url(std::string_view route, const WidgetTask& task) {
    auto segments = routeSegments(route);
    auto link = linkStart(segments.empty() ? std::nullopt : std::optional{segments.front()});
    if (!link) return myTasks();
    *link += '/';
    for (std::size_t i = 1; i < segments.size(); ++i) {
        if (i > 1) *link += '/';
        appendSegment(*link, segments[i]);
    }
    appendQuery(*link, task.boardId, task.workspaceId);
    return *link;
}

std::string QueltLink::task(const WidgetTask& task) { return url("task/" + task.id, task); }

std::string QueltLink::quickEdit(const WidgetTask& task) { return url("task/" + task.id + "/quick", task); }

std::string QueltLink::timer(const WidgetTimer& timer) {
    std::string link = "quelt://task/";
    // Not split: every "/" of the card id stays, empty segments too; each segment is encoded alone.
    std::string_view rest = timer.cardId;
    for (;;) {
        auto slash = rest.find('/');
        appendSegment(link, rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        link += '/';
        rest.remove_prefix(slash + 1);
    }
    appendQuery(link, timer.boardId, timer.workspaceId);
    return link;
}
