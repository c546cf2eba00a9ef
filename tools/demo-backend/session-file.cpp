/*
 * Writes the session JSON to a path after making the folders that lead to it. The path is made
 * absolute, a recursive helper creates the missing parents from the top down, and the text then
 * goes to writeFileAtomically. The first step that fails ends the call with its own error text.
 */
#include "tools/demo-backend/session-file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "common/atomic-file.h"
#include "common/system-error.h"
#include "tools/demo-backend/demo-wire.h"

namespace {

// mkdir -p with mode 0700 for every folder it makes.
[[nodiscard]] std::expected<void, std::string> makeFolders(const std::filesystem::path& folder) {
    if (folder.empty()) return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(folder.string() + ": not a folder");
    }
    // A root is its own parent, so it is passed on as an empty path, which ends the recursion.
    // With only /a present, /a/b/c recurses up to /a, then makes /a/b and /a/b/c.
    if (auto parent = makeFolders(folder.parent_path() == folder ? std::filesystem::path{} : folder.parent_path());
        !parent) {
        return parent;
    }
    // EEXIST counts as success, because another process can make the folder between the stat and
    // this call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(systemErrorText("mkdir " + folder.string()));
    return {};
}

}  // namespace

std::expected<void, std::string> writeSessionFile(const std::string& path, const std::string& origin,
                                                  const std::string& cookie) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::absolute(path, error);
    if (error) return std::unexpected(path + ": " + error.message());
    if (auto folders = makeFolders(target.parent_path()); !folders) return folders;
    return writeFileAtomically(target, dumpJson(WireJson{{"origin", origin}, {"cookie", cookie}}) + "\n");
}
