#pragma once
// The whole run of earwatch: start line, first line, then one loop on the main thread that scans
// every second and ends when standard input ends. Returns the exit status: 0 at the end of the
// input, 1 after a fatal message.

[[nodiscard]] int runMonitor();
