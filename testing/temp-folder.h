#pragma once
// Private temporary folders for tests and benchmarks.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A fresh folder (mode 0700) named `<prefix>-XXXXXX` under TMPDIR when that is absolute, else
// /tmp; an empty path when it cannot be made.
[[nodiscard]] std::filesystem::path makeTemporaryFolder(std::string_view prefix);
