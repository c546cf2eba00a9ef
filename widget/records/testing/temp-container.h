#pragma once
// A private data home for one test: a fresh temporary folder holding the container folder (mode
// 0700, as the shell makes it), handed to the code under test as its container (`shared()`), or to
// a child process as its XDG_DATA_HOME (`root`). Removed at the end of the test; the test's own
// environment is left alone.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "testing/temp-folder.h"
#include "widget/records/container.h"

struct TempContainer {
    std::filesystem::path root = makeTemporaryFolder("quelt-test");
    std::filesystem::path folder = root / "group-containers" / std::string{applicationGroup};

    explicit TempContainer(bool makeFolder = true) {
        if (makeFolder) {
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        }
    }
    ~TempContainer() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TempContainer(const TempContainer&) = delete;
    TempContainer& operator=(const TempContainer&) = delete;

    // The container as the program's edge would resolve it with XDG_DATA_HOME=root.
    [[nodiscard]] ContainerFolder shared() const { return {folder}; }
    [[nodiscard]] std::filesystem::path file(std::string_view name) const { return folder / std::string{name}; }

    void write(std::string_view name, std::string_view content) const {
        std::ofstream{file(name), std::ios::binary | std::ios::trunc} << content;
    }
    [[nodiscard]] std::optional<std::string> read(std::string_view name) const { return readWholeFile(file(name)); }
    [[nodiscard]] bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }

    // A session file for a backend at `origin`.
    void writeSession(std::string_view origin, std::string_view cookie = "sid=s3cr3t") const {
        write("widget-session.json",
              std::string{"{\"origin\":\""} + std::string{origin} + "\",\"cookie\":\"" + std::string{cookie} + "\"}");
    }
};
