#include "soundtap/standard-streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void reserveStandardStreams() {
    for (int handle = STDIN_FILENO; handle <= STDERR_FILENO; ++handle) {
        if (fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != handle) {
            dup2(opened, handle);
            close(opened);
        }
    }
}
