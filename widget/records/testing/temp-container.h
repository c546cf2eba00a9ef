#pragma once
// A private data home for one test: XDG_DATA_HOME points at a fresh temporary folder holding the
// container folder (mode 0700, as the shell makes it). Removed, and the environment restored, at
// the end of the test.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "testing/temp-folder.h"
#include "widget/records/container.h"

struct TempContainer {
    TempDataHome home;
    std::filesystem::path root = home.root;
    std::filesystem::path folder = root / "group-containers" / std::string{applicationGroup};

    explicit TempContainer(bool makeFolder = true) {
        if (makeFolder) {
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        }
    }
    TempContainer(const TempContainer&) = delete;
    TempContainer& operator=(const TempContainer&) = delete;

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
