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

TempDataHome::TempDataHome() : root(makeTemporaryFolder("quelt-test")) {
    if (root.empty()) std::abort();
    if (const char* saved = std::getenv("XDG_DATA_HOME")) savedDataHome = saved;
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
}

TempDataHome::~TempDataHome() {
    if (savedDataHome) {
        ::setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
