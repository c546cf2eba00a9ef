#pragma once
// The whole run of earwatch: start line, first line, the one-second scans on the monitor thread,
// and the end when standard input ends. Never returns.

[[noreturn]] void runMonitor();
