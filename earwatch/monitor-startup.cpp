#include "earwatch/monitor-startup.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "common/write-all.h"
#include "earwatch/monitor-timer.h"
#include "earwatch/monitor.h"
#include "earwatch/pulse-snapshot.h"

namespace {

constexpr std::string_view outputFailedMessage = "не удалось записать в стандартный вывод";

void rescanOrFail(MonitorState& state) {
    if (rescan(state) == OutputState::broken) fail(outputFailedMessage);
}

// Reads what standard input holds and drops it. True once it has ended: the parent closed it, or
// it cannot be read any more.
bool inputEnded(int fd) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) return false;
    return got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace

void runMonitor() {
    // A parent that ignores SIGPIPE passes that on; a closed output must still end this process.
    std::signal(SIGPIPE, SIG_DFL);
    writeAll(STDERR_FILENO, startLine);

    PulseLink link;
    MonitorState state{.takeSnapshot = [&link] { return readRecordingSnapshot(link); }, .outputFd = STDOUT_FILENO, .lastPayload = std::nullopt};
    rescanOrFail(state);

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
