#include "earwatch/monitor-startup.h"

#include <csignal>
#include <system_error>
#include <thread>

#include "earwatch/fd-write.h"
#include "earwatch/monitor-timer.h"
#include "earwatch/monitor.h"
#include "earwatch/pulse-registry.h"
#include "earwatch/pulse-snapshot.h"
#include "earwatch/standard-input.h"

namespace {

constexpr std::string_view outputFailedMessage = "не удалось записать в стандартный вывод";
constexpr std::string_view threadFailedMessage = "не удалось запустить поток наблюдения";

void rescanOrFail(MonitorState& state) {
    if (rescan(state) == OutputState::broken) fail(outputFailedMessage);
}

std::jthread startMonitorThread(MonitorState& state) {
    const MonitorClock::time_point start = MonitorClock::now();
    try {
        return std::jthread([&state, start](std::stop_token stop) {
            nameCurrentThread(monitorQueueLabel);
            runTicks(stop, start, monitorPeriod, [&state] { rescanOrFail(state); });
        });
    } catch (const std::system_error&) {
        fail(threadFailedMessage);
    }
}

}  // namespace

void runMonitor() {
    // A parent that ignores SIGPIPE passes that on; a closed output must still end this process.
    std::signal(SIGPIPE, SIG_DFL);
    writeWhole(STDERR_FILENO, startLine);

    PulseLink link;
    PulseRegistry registry([&link] { return readRecordingStreams(link); });
    MonitorState state{registry};

    rescanOrFail(state);
    const std::jthread monitorThread = startMonitorThread(state);
    waitForEndOfInput(STDIN_FILENO);
    endProcess(state, 0);
}
