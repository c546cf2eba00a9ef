#include "widget/records/task-snapshot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "common/json-text.h"
#include "widget/records/json-members.h"
#include "widget/records/task-json.h"
#include "common/atomic-file.h"
#include "common/owned-fd.h"

namespace {

// Holds the process-wide removal mutex and an exclusive advisory lock on the lock file beside the
// cache, so that concurrent removals, in this process or in another, each see the other's result.
// Without a lock file (it cannot be made) the removal still runs, serialised within the process.
class CacheRemovalLock {
public:
    explicit CacheRemovalLock(const std::filesystem::path& lockPath)
        : guard_(processMutex()), file_(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (file_)
            while (::flock(file_.get(), LOCK_EX) != 0 && errno == EINTR) {}
    }

private:
    static std::mutex& processMutex() {
        static std::mutex mutex;
        return mutex;
    }
    std::lock_guard<std::mutex> guard_;
    OwnedFd file_;  // its closing releases the flock
};

}  // namespace

std::optional<std::string> encodeSnapshot(const TaskSnapshot& snapshot) {
    std::size_t size = 64;
    for (const auto& task : snapshot.tasks) size += estimatedTaskJsonSize(task);
    std::string out;
    out.reserve(size);
    out += "{\"fetchedAt\":";
    if (!appendJsonNumber(out, snapshot.fetchedAt.seconds)) return std::nullopt;
    out += ",\"tasks\":[";
    for (std::size_t i = 0; i < snapshot.tasks.size(); ++i) {
        if (i > 0) out += ',';
        if (!appendTaskJson(out, snapshot.tasks[i])) return std::nullopt;
    }
    out += "]}";
    return out;
}

std::optional<TaskSnapshot> decodeSnapshot(std::string_view text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    TaskSnapshot snapshot;
    if (!json_members::required(json, "fetchedAt", snapshot.fetchedAt)) return std::nullopt;
    auto tasks = json_members::find(json, "tasks");
    if (!tasks || !tasks->is_array()) return std::nullopt;
    snapshot.tasks.reserve(tasks->size());
    for (const auto& object : *tasks) {
        auto task = decodeTaskJson(object);
        if (!task) return std::nullopt;
        snapshot.tasks.push_back(std::move(*task));
    }
    return snapshot;
}

std::expected<void, std::string> TaskSnapshot::save(const ContainerFolder& container) const {
    auto path = container.file(cacheFileName);
    if (!path) return std::unexpected(std::string{noContainerText});
    auto bytes = encodeSnapshot(*this);
    if (!bytes) return std::unexpected(path->string() + ": a task's text is not UTF-8 or a time is not finite");
    return writeFileAtomically(*path, *bytes);
}

std::optional<TaskSnapshot> TaskSnapshot::load(const ContainerFolder& container) {
    auto path = container.file(cacheFileName);
    if (!path) return std::nullopt;
    auto content = readWholeFile(*path);
    if (!content) return std::nullopt;
    return decodeSnapshot(*content);
}

void TaskSnapshot::remove(const ContainerFolder& container, std::string_view taskId) {
    auto lockPath = container.file(cacheLockFileName);
    if (!lockPath) return;
    // No cache, nothing to do: and no lock file is made for nothing.
    if (!load(container)) return;
    CacheRemovalLock lock{*lockPath};
    auto snapshot = load(container);
    if (!snapshot) return;
    std::erase_if(snapshot->tasks, [&](const WidgetTask& task) { return task.id == taskId; });
    // The task is done on the backend; a cache that keeps it shows it until the next refresh.
    (void)snapshot->save(container);
}
