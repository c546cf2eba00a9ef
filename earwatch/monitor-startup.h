#pragma once
// The whole run of earwatch: start line, first line, then one loop on the main thread that scans
// every second and ends when standard input ends. Never returns.

[[noreturn]] void runMonitor();
