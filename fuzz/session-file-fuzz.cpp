// widget-session.json as the shell might write it, or anything else in its place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz-check.h"
#include "widget/records/quelt-session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto session = decodeSession({reinterpret_cast<const char*>(data), size});
    if (!session) return 0;
    // A session in hand can be sent: an allowed origin and a cookie that is a header value.
    FUZZ_CHECK(isAllowedOrigin(session->origin));
    FUZZ_CHECK(!session->cookie.empty());
    FUZZ_CHECK(std::none_of(session->cookie.begin(), session->cookie.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    }));
    return 0;
}
