/*
 * Walks descriptors 0 to 2 in ascending order, skips those already open and puts /dev/null on each
 * closed one, stopping at the first failure.
 */
#include "soundtap/standard-streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/system-error.h"

namespace {

std::unexpected<std::string> systemFailure(const char* call) { return std::unexpected(systemErrorText(call)); }

}  // namespace

std::expected<void, std::string> reserveStandardStreams() {
    for (int handle = STDIN_FILENO; handle <= STDERR_FILENO; ++handle) {
        if (fcntl(handle, F_GETFD) != -1) continue;
        if (errno != EBADF) return systemFailure("fcntl");
        // The lowest free number: this one, as the ones below it are open.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened < 0) return systemFailure("open /dev/null");
        if (opened == handle) continue;
        // Reached only if open returned some other number; the spare descriptor is closed whether
        // or not dup2 worked.
        const bool moved = dup2(opened, handle) == handle;
        // Saved because close may overwrite errno before the failure is reported.
        const int error = errno;
        close(opened);
        if (!moved) {
            errno = error;
            return systemFailure("dup2");
        }
    }
    return {};
}
