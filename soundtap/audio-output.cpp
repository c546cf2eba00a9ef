#include "soundtap/audio-output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <string_view>
#include <unistd.h>

#include "common/write-all.h"
#include "soundtap/default-output.h"

// The output is little-endian float32 in memory order, as libpulse hands it over.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr pa_usec_t stopTimeout = 2 * PA_USEC_PER_SEC;

void beginStop(CaptureHolder& holder) {
    holder.phase = CapturePhase::stopping;
    releaseStream(holder.next);
    setDeadline(holder, stopTimeout);
    // The server's answer is the stream's TERMINATED state, after every fragment recorded before it.
    if (!holder.current.stream || pa_stream_disconnect(holder.current.stream) < 0) quit(holder, 0);
}

void beginCapture(CaptureHolder& holder) {
    holder.phase = CapturePhase::capturing;
    // A closed standard error must not stop the capture.
    (void)writeAll(STDERR_FILENO, std::string_view{"soundtap: capture started\n"});
    pa_mainloop_api* api = pa_mainloop_get_api(holder.mainloop);
    holder.input = api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, onStandardInput, &holder);
    if (!holder.input) return beginStop(holder);  // cannot watch the input: as if it had ended
    followDefaultOutput(holder);                  // the default may have changed while the capture started
}

}  // namespace

void onStreamRead(pa_stream* stream, std::size_t, void* userdata) {
    auto& holder = *static_cast<CaptureHolder*>(userdata);
    if (stream == holder.next.stream && holder.phase == CapturePhase::capturing) promoteNext(holder);
    if (stream != holder.current.stream) return;
    const std::size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(stream));
    while (holder.phase == CapturePhase::capturing || holder.phase == CapturePhase::stopping) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (pa_stream_peek(stream, &data, &size) < 0 || size == 0) return;
        // A full pipe holds the loop here: the server keeps what the reader has not taken yet.
        const bool written = writeWholeFrames(holder.writer, holder.current.remainder, data, size, frameBytes);
        pa_stream_drop(stream);
        if (!written) return quit(holder, 0);
    }
}

void onStreamState(pa_stream* stream, void* userdata) {
    auto& holder = *static_cast<CaptureHolder*>(userdata);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // The first stream starts the capture; a later one takes over at its first fragment.
        if (stream != holder.next.stream || holder.phase != CapturePhase::starting) return;
        promoteNext(holder);
        beginCapture(holder);
        break;
    case PA_STREAM_FAILED:
        onStreamLost(holder, stream, pa_context_errno(pa_stream_get_context(stream)));
        break;
    case PA_STREAM_TERMINATED:
        onStreamLost(holder, stream, PA_ERR_KILLED);  // while stopping, this is the answer: status 0
        break;
    default:
        break;
    }
}

void onStandardInput(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t, void* userdata) {
    auto& holder = *static_cast<CaptureHolder*>(userdata);
    std::array<char, 4096> scratch;
    const ssize_t got = ::read(fd, scratch.data(), scratch.size());
    if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) return;
    // End of input, or an input that cannot be read any more.
    api->io_free(event);
    holder.input = nullptr;
    if (holder.phase == CapturePhase::capturing) beginStop(holder);
}
