// widget-cache.json: whatever decodes writes back, and reads back as the same snapshot.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz-check.h"
#include "widget/records/task-snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto snapshot = decodeSnapshot({reinterpret_cast<const char*>(data), size});
    if (!snapshot) return 0;
    FUZZ_CHECK(isUsableInstant(snapshot->fetchedAt));
    auto text = encodeSnapshot(*snapshot);
    FUZZ_CHECK(text.has_value());
    auto back = decodeSnapshot(*text);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == *snapshot);
    return 0;
}
