#include "earwatch/monitor-startup.h"

#include <cerrno>
#include <optional>
#include <string>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "common/exit-codes.h"
#include "common/system-error.h"
#include "common/write-all.h"
#include "earwatch/input-watch.h"
#include "earwatch/monitor-timer.h"
#include "earwatch/monitor.h"
#include "earwatch/pulse-snapshot.h"

namespace {

// After a write failed: the message keeps the system's words for why.
std::string outputFailed(int error) { return systemErrorText("не удалось записать в стандартный вывод", error); }

// The run's end after a scan, if it ends: 0 when the input ended while the line waited for room,
// 1 when the line could not be written.
[[nodiscard]] std::optional<int> rescanAndReport(MonitorState& state) {
    errno = 0;
    switch (rescan(state)) {
    case OutputState::open:
        return std::nullopt;
    case OutputState::broken:
        reportFailure(outputFailed(errno));
        return exitFailed;
    case OutputState::inputEnded:
        return exitOk;
    }
    return std::nullopt;
}

// Waits for standard input until the deadline. The run's end if it ends: 0 when the input ended or
// can no longer be watched as such, 1 when waiting itself failed.
[[nodiscard]] std::optional<int> watchInput(MonitorClock::time_point deadline) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int polled = ::poll(&input, 1, pollTimeout(deadline, MonitorClock::now()));
    if (polled < 0 && errno == EINTR) return std::nullopt;
    if (polled < 0) {
        reportFailure(systemErrorText("poll"));
        return exitFailed;
    }
    if (polled > 0 && ((input.revents & POLLNVAL) != 0 || inputEnded(STDIN_FILENO))) return exitOk;
    return std::nullopt;
}

}  // namespace

int runMonitor() {
    // A parent that ignores SIGPIPE passes that on; a closed output must still end this process.
    std::signal(SIGPIPE, SIG_DFL);
    (void)writeAll(STDERR_FILENO, startLine);  // a closed standard error must not stop the monitor

    PulseLink link;
    MonitorState state{.takeSnapshot = [&link] { return readRecordingSnapshot(link); },
                       .outputFd = STDOUT_FILENO,
                       .lastPayload = std::nullopt,
                       .inputFd = -1};
    if (const auto end = rescanAndReport(state)) return *end;
    state.inputFd = STDIN_FILENO;  // from the first line on, as the loop below

    // The one loop: standard input, and a scan at every deadline of the one-second grid.
    const MonitorClock::time_point start = MonitorClock::now();
    MonitorClock::time_point deadline = nextTick(start, monitorPeriod, start);
    for (;;) {
        if (const auto end = watchInput(deadline)) return *end;
        if (MonitorClock::now() < deadline) continue;
        if (const auto end = rescanAndReport(state)) return *end;
        deadline = nextTick(start, monitorPeriod, MonitorClock::now());
    }
}
