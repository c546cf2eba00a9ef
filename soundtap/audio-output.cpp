#include "soundtap/audio-output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <string_view>
#include <unistd.h>

#include "common/write-all.h"

// The output is little-endian float32 in memory order, as libpulse hands it over.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr pa_usec_t stopTimeout = 2 * PA_USEC_PER_SEC;

[[nodiscard]] bool writeSilence(const PcmWriter& writer, std::size_t size) {
    static constexpr std::array<std::byte, 8192> zeros{};
    while (size > 0) {
        const std::size_t part = std::min(size, zeros.size());
        if (!writer.write(std::span{zeros.data(), part})) return false;
        size -= part;
    }
    return true;
}

void beginStop(CaptureHolder& holder) {
    holder.phase = CapturePhase::stopping;
    setDeadline(holder, stopTimeout);
    // The server's answer is the stream's TERMINATED state, after every fragment recorded before it.
    if (pa_stream_disconnect(holder.stream) < 0) quit(holder, 0);
}

}  // namespace

bool writeFragment(const PcmWriter& writer, const void* data, std::size_t size, std::size_t frameBytes) {
    const std::size_t whole = frameBytes == 0 ? 0 : size - size % frameBytes;
    if (whole == 0) return true;
    if (!data) return writeSilence(writer, whole);
    return writer.write(std::span{static_cast<const std::byte*>(data), whole});
}

void onStreamRead(pa_stream* stream, std::size_t, void* userdata) {
    auto& holder = *static_cast<CaptureHolder*>(userdata);
    const std::size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(stream));
    while (holder.phase == CapturePhase::capturing || holder.phase == CapturePhase::stopping) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (pa_stream_peek(stream, &data, &size) < 0 || size == 0) return;
        // A full pipe holds the loop here: the server keeps what the reader has not taken yet.
        if (!writeFragment(holder.writer, data, size, frameBytes)) return quit(holder, 0);
        pa_stream_drop(stream);
    }
}

void onStreamState(pa_stream* stream, void* userdata) {
    auto& holder = *static_cast<CaptureHolder*>(userdata);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY: {
        if (holder.phase != CapturePhase::starting) return;
        holder.phase = CapturePhase::capturing;
        clearDeadline(holder);
        // A closed standard error must not stop the capture.
        (void)writeAll(STDERR_FILENO, std::string_view{"soundtap: capture started\n"});
        holder.input = pa_mainloop_get_api(holder.mainloop)
                           ->io_new(pa_mainloop_get_api(holder.mainloop), STDIN_FILENO, PA_IO_EVENT_INPUT,
                                    onStandardInput, &holder);
        if (!holder.input) beginStop(holder);  // cannot watch the input: as if it had ended
        break;
    }
    case PA_STREAM_FAILED:
        failAt(holder, pa_context_errno(pa_stream_get_context(stream)));
        break;
    case PA_STREAM_TERMINATED:
        failAt(holder, PA_ERR_KILLED);  // while stopping, this is the answer: status 0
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
