#include "earwatch/monitor.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "earwatch/fd-write.h"
#include "earwatch/mic-scan.h"

namespace {

[[noreturn]] void quitProcess(int status) {
    // The monitor thread may be inside a scan; static destructors must not run under it.
    std::_Exit(status);
}

}  // namespace

OutputState rescan(MonitorState& state) {
    std::vector<MicUser> users = currentMicUsers(state.registry);
    ChangeKey key = changeKey(users);
    if (state.lastPayload && *state.lastPayload == key) return OutputState::open;
    state.lastPayload = std::move(key);
    return emit(state, std::move(users));
}

OutputState emit(MonitorState& state, std::vector<MicUser> users) {
    sortForReport(users);
    std::string line = micUsersJson(users);
    line += '\n';
    const std::lock_guard lock(state.outputLock);
    return writeWhole(state.outputFd, line) ? OutputState::open : OutputState::broken;
}

void fail(std::string_view message) {
    std::string line = "earwatch: ";
    line += message;
    line += '\n';
    writeWhole(STDERR_FILENO, line);
    quitProcess(1);
}

void endProcess(MonitorState& state, int status) {
    (void)state.outputLock.try_lock_for(std::chrono::milliseconds(500));
    quitProcess(status);
}
