/*
 * Turns one reading of the audio server into at most one output line: rescan builds the user list
 * and its change key, and hands the list to emit only when the key is new. The last key and the
 * descriptors live in MonitorState, so the result of a scan depends on the scans before it.
 */
#include "earwatch/monitor.h"

#include <string>
#include <utility>

#include "common/write-all.h"
#include "earwatch/input-watch.h"
#include "earwatch/mic-scan.h"

OutputState rescan(MonitorState& state) {
    std::vector<MicUser> users = currentMicUsers(state.takeSnapshot());
    ChangeKey key = changeKey(users);
    // With no key stored yet there is nothing to compare, so the first scan writes a line even for
    // an empty list.
    if (state.lastPayload && *state.lastPayload == key) return OutputState::open;
    state.lastPayload = std::move(key);
    return emit(state, std::move(users));
}

OutputState emit(MonitorState& state, std::vector<MicUser> users) {
    sortForReport(users);
    std::string line = micUsersJson(users);
    line += '\n';
    if (state.inputFd < 0) return writeAll(state.outputFd, line) ? OutputState::open : OutputState::broken;
    switch (writeWatchingInput(state.outputFd, line, state.inputFd)) {
    case WriteOutcome::written:
        return OutputState::open;
    case WriteOutcome::inputEnded:
        return OutputState::inputEnded;
    case WriteOutcome::failed:
        break;
    }
    return OutputState::broken;
}

void reportFailure(std::string_view message) {
    std::string line = "earwatch: ";
    line += message;
    line += '\n';
    (void)writeAll(STDERR_FILENO, line);  // the run ends with status 1 either way
}
