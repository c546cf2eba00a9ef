// Test helper: prints the local date and time of each instant (Unix seconds) in the user's zone as
// the widget finds it, one "YYYY-MM-DD HH:MM:SS" line each, the way `date '+%F %T'` prints them.
// The zone is looked up once per instant, as a long-running process does.
#include <cstdio>
#include <cstdlib>

#include "widget/time/calendar.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        auto local = localDateTime(instantFromUnix(std::strtod(argv[i], nullptr)), Calendar::current());
        std::printf("%04d-%02d-%02d %02d:%02d:%02d\n", local.year, local.month, local.day, local.hour, local.minute,
                    local.second);
    }
    return 0;
}
