/*
 * Adds up what /proc tells about a process: CPU ticks from its stat file, turned into seconds, and
 * the voluntary switches of each thread under its task folder. A server's time is that of its main
 * process and its companions, where one that cannot be read, such as a stopped one with pid -1,
 * adds 0.
 */
#include "testing/process-stats.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

double processCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself contain spaces or ')', so only the
    // last ')' ends it.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // Fields after the command: state is field 3; utime and stime are fields 14 and 15.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::atof(field.c_str());
    }
    // At 100 ticks a second, 250 user and 50 system ticks make 3 s.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double serverCpuSeconds(const AudioServer& server) {
    double seconds = processCpuSeconds(server.process.pid);
    for (const ChildProcess& companion : server.companions) seconds += processCpuSeconds(companion.pid);
    return seconds;
}

long processWakeups(pid_t pid) {
    std::error_code error;
    long wakeups = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        const std::string label = "voluntary_ctxt_switches:";
        while (std::getline(status, line)) {
            // Matching from the line's start leaves out the nonvoluntary_ctxt_switches line.
            if (line.starts_with(label)) wakeups += std::atol(line.c_str() + label.size());
        }
    }
    return wakeups;
}
