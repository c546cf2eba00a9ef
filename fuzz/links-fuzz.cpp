// The deep-link and request-URL builders: whatever the ids hold, the task id comes back whole from
// its one path segment, never as "." or "..", and the query holds exactly board and workspace.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz-check.h"
#include "widget/data/request-url.h"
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

// The parts of "quelt://task/<segment>[/quick]?board=…&workspace=…".
void checkTaskLink(const std::string& link, const std::string& id, const std::string& board,
                   const std::string& workspace, bool quick) {
    std::string_view rest = link;
    FUZZ_CHECK(rest.starts_with("quelt://task/"));
    rest.remove_prefix(13);
    auto question = rest.find('?');
    FUZZ_CHECK(question != std::string_view::npos);
    auto path = rest.substr(0, question);
    FUZZ_CHECK(path.find_first_of("#?") == std::string_view::npos);
    if (quick) {
        FUZZ_CHECK(path.ends_with("quick"));
        path.remove_suffix(5);
        if (!id.empty()) {
            FUZZ_CHECK(path.ends_with("/"));
            path.remove_suffix(1);
        }
    }
    FUZZ_CHECK(path.find('/') == std::string_view::npos);
    FUZZ_CHECK(path != "." && path != "..");
    FUZZ_CHECK(decoded(path) == id);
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
    checkTaskLink(QueltLink::task(task), id, parts[1], parts[2], false);
    checkTaskLink(QueltLink::quickEdit(task), id, parts[1], parts[2], true);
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
