#include "earwatch/unicode-text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "common/utf8-text.h"

namespace {

// ICU hands out the instance once and keeps it; nullptr only when its data is missing.
const icu::Normalizer2* nfc() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? normalizer : nullptr;
    }();
    return instance;
}

}  // namespace

std::string composedText(std::string_view text) {
    if (isAscii(text)) return std::string(text);  // ASCII is already composed
    const icu::Normalizer2* normalizer = nfc();
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    if (normalizer == nullptr) return validUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString composed = normalizer->normalize(source, status);
    std::string out;
    (U_SUCCESS(status) ? composed : source).toUTF8String(out);
    return out;
}
