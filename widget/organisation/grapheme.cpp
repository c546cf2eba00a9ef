#include "widget/organisation/grapheme.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

#include "common/utf8-text.h"

namespace {

// ASCII text breaks between every two characters except inside CR LF.
std::size_t asciiGraphemeCount(std::string_view text) {
    std::size_t count = text.size();
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i - 1] == '\r' && text[i] == '\n') --count;
    return count;
}

// A break iterator is costly to make and not safe to share, so each thread makes one, once.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made{
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)};
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// Calls visit(boundaryOffset) for each boundary after the start until it returns false.
// Returns false when ICU could not be used.
template <class Visit>
[[nodiscard]] bool walkBoundaries(std::string_view text, Visit visit) {
    auto* breaks = characterBreaks();
    if (!breaks) return false;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return false;
    breaks->setText(utext, status);
    bool ok = U_SUCCESS(status);
    if (ok) {
        breaks->first();
        for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next())
            if (!visit(std::size_t(at))) break;
    }
    // The iterator keeps a shallow clone that points into `text`; it is never read again, since
    // the next walk replaces it before the first boundary is asked for.
    utext_close(utext);
    return ok;
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    if (isAscii(text)) return asciiGraphemeCount(text);
    std::size_t count = 0;
    if (!walkBoundaries(text, [&](std::size_t) { return ++count, true; })) return text.size();
    return count;
}

std::size_t firstGraphemeSize(std::string_view text) {
    if (text.empty()) return 0;
    if (isAscii(text.substr(0, 2))) return text.starts_with("\r\n") ? 2 : 1;
    std::size_t size = 1;
    // Without ICU, one character per byte, as graphemeCount counts then.
    if (!walkBoundaries(text, [&](std::size_t at) { return size = at, false; })) return 1;
    return size;
}
