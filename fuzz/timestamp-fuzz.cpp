// The backend's timestamp text: an instant comes out only within the usable range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz-check.h"
#include "widget/time/parse-date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto instant = parseDate(std::string_view{reinterpret_cast<const char*>(data), size});
    if (instant) FUZZ_CHECK(isUsableInstant(*instant));
    return 0;
}
