#include "widget/records/task-snapshot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "common/json-text.h"
#include "widget/records/container.h"
#include "widget/records/json-members.h"
#include "widget/records/task-json.h"
#include "common/atomic-file.h"

namespace {

// Holds the process-wide removal mutex and an exclusive advisory lock on the lock file beside the
// cache, so that concurrent removals, in this process or in another, each see the other's result.
// Without a lock file (it cannot be made) the removal still runs, serialised within the process.
class CacheRemovalLock {
public:
    explicit CacheRemovalLock(const std::filesystem::path& lockPath) : guard_(processMutex()) {
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~CacheRemovalLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the flock
    }
    CacheRemovalLock(const CacheRemovalLock&) = delete;
    CacheRemovalLock& operator=(const CacheRemovalLock&) = delete;

private:
    static std::mutex& processMutex() {
        static std::mutex mutex;
        return mutex;
    }
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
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

void TaskSnapshot::save() const {
    auto path = groupFile(cacheFileName);
    if (!path) return;
    auto bytes = encodeSnapshot(*this);
    if (!bytes) return;
    (void)writeFileAtomically(*path, *bytes);  // the cache is a convenience: a failed write is dropped
}

std::optional<TaskSnapshot> TaskSnapshot::load() {
    auto path = groupFile(cacheFileName);
    if (!path) return std::nullopt;
    auto content = readWholeFile(*path);
    if (!content) return std::nullopt;
    return decodeSnapshot(*content);
}

void TaskSnapshot::remove(std::string_view taskId) {
    auto lockPath = groupFile(cacheLockFileName);
    if (!lockPath) return;
    // No cache, nothing to do: and no lock file is made for nothing.
    if (!load()) return;
    CacheRemovalLock lock{*lockPath};
    auto snapshot = load();
    if (!snapshot) return;
    std::erase_if(snapshot->tasks, [&](const WidgetTask& task) { return task.id == taskId; });
    snapshot->save();
}
