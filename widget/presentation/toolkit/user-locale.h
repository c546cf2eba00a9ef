#pragma once
// The user's locale for formatting, from the POSIX environment, as an ICU locale id.

#include <string>
#include <string_view>

namespace ui {

// LC_ALL, else LC_TIME, else LANG, as an ICU id ("ru_RU.UTF-8" gives "ru_RU"; "C" and "POSIX" give
// "en_US_POSIX"); none set gives "en_US_POSIX" as well.
[[nodiscard]] std::string localeFromEnvironment();
// The same rule for given values (tests).
[[nodiscard]] std::string localeFromPosix(std::string_view lcAll, std::string_view lcTime, std::string_view lang);

}  // namespace ui
