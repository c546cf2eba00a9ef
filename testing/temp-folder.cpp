/*
 * Builds a name pattern under the temporary directory, lets mkdtemp fill in its last six
 * characters in place, and returns the resulting path.
 */
#include "testing/temp-folder.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

std::filesystem::path makeTemporaryFolder(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string{tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp"} + "/" + std::string{prefix} + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    ::chmod(pattern.c_str(), 0700);
    return pattern;
}
