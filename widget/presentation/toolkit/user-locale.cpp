/*
 * Picks the first non-empty of three locale variables and trims it to a bare locale id.
 */
#include "widget/presentation/toolkit/user-locale.h"

#include <cstdlib>

namespace ui {

namespace {

// An unset variable becomes an empty view, so the fallback chain treats unset and empty alike.
std::string_view envOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view{value} : std::string_view{};
}

}  // namespace

std::string localeFromPosix(std::string_view lcAll, std::string_view lcTime, std::string_view lang) {
    std::string_view chosen = !lcAll.empty() ? lcAll : !lcTime.empty() ? lcTime : lang;
    // With neither mark present, npos keeps the whole string; "de_DE@euro" becomes "de_DE".
    chosen = chosen.substr(0, chosen.find_first_of(".@"));
    if (chosen.empty() || chosen == "C" || chosen == "POSIX") return "en_US_POSIX";
    return std::string{chosen};
}

std::string localeFromEnvironment() {
    return localeFromPosix(envOrEmpty("LC_ALL"), envOrEmpty("LC_TIME"), envOrEmpty("LANG"));
}

}  // namespace ui
