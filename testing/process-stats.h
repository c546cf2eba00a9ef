#pragma once
// What a process has cost so far, read from /proc: for benchmarks that compare audio clients and
// the servers beside them.

#include <sys/types.h>

#include "testing/audio-server.h"

// User and system time of the process so far, in seconds; 0 when it cannot be read.
[[nodiscard]] double processCpuSeconds(pid_t pid);

// The same for every process of the server: the one clients talk to and, on PipeWire, its daemon
// and session manager.
[[nodiscard]] double serverCpuSeconds(const AudioServer& server);

// How often the process's threads have gone to sleep and been woken so far (their voluntary context
// switches, summed); 0 when it cannot be read.
[[nodiscard]] long processWakeups(pid_t pid);
