#include "earwatch/monitor-startup.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "common/write-all.h"
#include "earwatch/input-watch.h"
#include "earwatch/monitor-timer.h"
#include "earwatch/monitor.h"
#include "earwatch/pulse-snapshot.h"

namespace {

constexpr std::string_view outputFailedMessage = "не удалось записать в стандартный вывод";

void rescanOrFail(MonitorState& state) {
    switch (rescan(state)) {
    case OutputState::open:
        return;
    case OutputState::broken:
        fail(outputFailedMessage);
    case OutputState::inputEnded:
        std::exit(0);
    }
}

}  // namespace

void runMonitor() {
    // A parent that ignores SIGPIPE passes that on; a closed output must still end this process.
    std::signal(SIGPIPE, SIG_DFL);
    (void)writeAll(STDERR_FILENO, startLine);  // a closed standard error must not stop the monitor

    PulseLink link;
    MonitorState state{.takeSnapshot = [&link] { return readRecordingSnapshot(link); },
                       .outputFd = STDOUT_FILENO,
                       .lastPayload = std::nullopt,
                       .inputFd = -1};
    rescanOrFail(state);
    state.inputFd = STDIN_FILENO;  // from the first line on, as the loop below

    // The one loop: standard input, and a scan at every deadline of the one-second grid.
    const MonitorClock::time_point start = MonitorClock::now();
    MonitorClock::time_point deadline = nextTick(start, monitorPeriod, start);
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int polled = ::poll(&input, 1, pollTimeout(deadline, MonitorClock::now()));
        if (polled < 0 && errno != EINTR) std::exit(0);  // input can no longer be watched: as if it ended
        if (polled > 0 && ((input.revents & POLLNVAL) != 0 || inputEnded(STDIN_FILENO))) std::exit(0);
        if (MonitorClock::now() < deadline) continue;
        rescanOrFail(state);
        deadline = nextTick(start, monitorPeriod, MonitorClock::now());
    }
}
