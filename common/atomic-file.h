#pragma once
// Replacing a file in one step, so that a reader (another process, or this one after a crash)
// finds the old content or the new, never a part of either.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// Writes `bytes` to a temporary file beside `path` (mode 0600), flushes it to disk and renames it
// over `path`, then flushes the folder so that the rename lasts too. The folder must exist. On
// failure nothing is left behind and the error names the call, the file and the system's reason
// ("rename /a/.f.x3Yz9q -> /a/f: Is a directory").
[[nodiscard]] std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path,
                                                                   std::string_view bytes);
