// earwatch: reports, one JSON line per change, which processes take audio input.

#include "earwatch/monitor-startup.h"

int main() {
    runMonitor();
}
