// The entry JSON of `render`, decoded and drawn in every family as the tree and as the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz-check.h"
#include "widget/records/entry-json.h"
#include "widget/presentation/render-command.h"

// Runs once before the first input and fixes time zone and language, so a finding does not depend
// on the settings of the machine that replays it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("TZ", "Europe/Moscow", 1);
    ::setenv("LANG", "ru_RU.UTF-8", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto entry = decodeEntry({reinterpret_cast<const char*>(data), size});
    if (!entry) return 0;
    auto text = encodeEntry(*entry);
    FUZZ_CHECK(text.has_value());
    // Compared without unwrapping, so text that fails to decode breaks the property just as a
    // changed entry does.
    FUZZ_CHECK(decodeEntry(*text) == entry);
    for (auto family : {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large, WidgetFamily::extraLarge}) {
        auto environment = ui::Environment::current(family);
        for (auto format : {RenderFormat::tree, RenderFormat::html}) {
            // The moment passed is the entry's own date, not the clock's.
            auto output = renderEntry(*entry, format, environment, entry->date);
            FUZZ_CHECK(!output.empty() && output.back() == '\n');
        }
    }
    return 0;
}
