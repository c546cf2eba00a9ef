#pragma once
// Private temporary folders for tests and benchmarks, and a temporary data home.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A fresh folder (mode 0700) named `<prefix>-XXXXXX` under TMPDIR when that is absolute, else
// /tmp; an empty path when it cannot be made.
[[nodiscard]] std::filesystem::path makeTemporaryFolder(std::string_view prefix);

// A temporary folder as XDG_DATA_HOME for as long as it lives; then the folder is removed and the
// variable restored.
struct TempDataHome {
    std::filesystem::path root;
    std::optional<std::string> savedDataHome;

    TempDataHome();
    ~TempDataHome();
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;
};
