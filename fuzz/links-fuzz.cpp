// The deep-link and request-URL builders: whatever the ids hold, the links' paths give back the id
// with its slashes (the timer's whole, the task's without empty segments), no segment reads as "."
// or "..", and the query holds exactly board and workspace; the request path gives back the id
// whole from its one segment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz-check.h"
#include "widget/backend/request-url.h"
#include "widget/organisation/quelt-link.h"

namespace {

std::string decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            FUZZ_CHECK(i + 2 < text.size());
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The id as the task link carries it: its segments without the empty ones.
std::string withoutEmptySegments(std::string_view id) {
    std::string out;
    while (!id.empty()) {
        auto slash = id.find('/');
        auto segment = id.substr(0, slash);
        if (!segment.empty()) out += (out.empty() ? "" : "/") + std::string{segment};
        id.remove_prefix(slash == std::string_view::npos ? id.size() : slash + 1);
    }
    return out;
}

// The parts of "quelt://task/<path>[/quick]?board=…&workspace=…", the path decoding to `path`.
void checkTaskLink(const std::string& link, const std::string& path, const std::string& board,
                   const std::string& workspace, bool quick) {
    std::string_view rest = link;
    FUZZ_CHECK(rest.starts_with("quelt://task/"));
    rest.remove_prefix(13);
    auto question = rest.find('?');
    FUZZ_CHECK(question != std::string_view::npos);
    auto encoded = rest.substr(0, question);
    FUZZ_CHECK(encoded.find_first_of("#?") == std::string_view::npos);
    if (quick) {
        FUZZ_CHECK(encoded.ends_with("quick"));
        encoded.remove_suffix(5);
        if (!path.empty()) {
            FUZZ_CHECK(encoded.ends_with("/"));
            encoded.remove_suffix(1);
        }
    }
    for (std::string_view segments = encoded;;) {
        auto slash = segments.find('/');
        auto segment = segments.substr(0, slash);
        FUZZ_CHECK(segment != "." && segment != "..");
        if (slash == std::string_view::npos) break;
        segments.remove_prefix(slash + 1);
    }
    FUZZ_CHECK(decoded(encoded) == path);
    auto query = rest.substr(question + 1);
    auto amp = query.find('&');
    FUZZ_CHECK(amp != std::string_view::npos && query.find('&', amp + 1) == std::string_view::npos);
    FUZZ_CHECK(query.find('#') == std::string_view::npos);
    auto first = query.substr(0, amp);
    auto second = query.substr(amp + 1);
    FUZZ_CHECK(first.starts_with("board=") && first.find('=', 6) == std::string_view::npos);
    FUZZ_CHECK(second.starts_with("workspace=") && second.find('=', 10) == std::string_view::npos);
    FUZZ_CHECK(decoded(first.substr(6)) == board);
    FUZZ_CHECK(decoded(second.substr(10)) == workspace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three texts separated by zero bytes: the id, the board, the workspace.
    std::string_view input{reinterpret_cast<const char*>(data), size};
    std::vector<std::string> parts;
    for (int i = 0; i < 3; ++i) {
        auto end = input.find('\0');
        parts.emplace_back(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    const auto& id = parts[0];
    WidgetTask task{id, "T", std::nullopt, parts[1], "B", std::nullopt, parts[2], std::nullopt};
    checkTaskLink(QueltLink::task(task), withoutEmptySegments(id), parts[1], parts[2], false);
    checkTaskLink(QueltLink::quickEdit(task), withoutEmptySegments(id), parts[1], parts[2], true);
    WidgetTimer timer{id, "T", parts[1], parts[2], Instant{0}, std::nullopt};
    checkTaskLink(QueltLink::timer(timer), id, parts[1], parts[2], false);

    auto segment = percentEncodePathSegment(id);
    FUZZ_CHECK(segment.find('/') == std::string::npos && segment != "." && segment != "..");
    FUZZ_CHECK(decoded(segment) == id);
    auto origin = parseUrl("https://q.example:8443/");
    auto url = requestUrl(*origin, "/api/cards/" + segment);
    FUZZ_CHECK(url.has_value());
    auto parsed = parseUrl(*url);
    FUZZ_CHECK(parsed && parsed->path == "/api/cards/" + segment && !parsed->query);
    return 0;
}
