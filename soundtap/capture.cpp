#include "soundtap/capture.h"

#include <array>
#include <bit>
#include <cerrno>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/exit-codes.h"
#include "common/system-error.h"
#include "common/write-all.h"
#include "soundtap/default-output.h"
#include "soundtap/frame-remainder.h"
#include "soundtap/pcm-writer.h"

// The output is little-endian float32 in memory order, as libpulse hands it over.
static_assert(std::endian::native == std::endian::little);

namespace {

// Connecting and finding the device, then starting the stream: a server that stalls fails the start.
constexpr pa_usec_t connectTimeout = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t startTimeout = 5 * PA_USEC_PER_SEC;
// How long the capture may be without a stream before the run ends: on PipeWire the session
// manager takes a moment to name the next default (or its "Dummy Output") after a device goes.
constexpr pa_usec_t replacementTimeout = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t stopTimeout = 2 * PA_USEC_PER_SEC;

enum class CapturePhase { connecting, findingDevice, starting, capturing, stopping, ended };

// A record stream on the monitor of one output.
struct CaptureStream {
    pa_stream* stream = nullptr;  // owned: released by releaseStream
    std::string sink;             // the output whose monitor it records
    FrameRemainder remainder;     // the start of a frame whose rest has not arrived
};

// The one state record; every callback gets it as its user data.
struct CaptureHolder {
    CaptureSettings settings;
    PcmWriter writer{STDOUT_FILENO};
    pa_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    DefaultOutputWatch defaultOutput;   // answers into onDefaultOutput
    CaptureStream current;              // its frames go to standard output
    CaptureStream next;                 // on the new default output's monitor, until it records
    pa_io_event* input = nullptr;       // standard input, watched once capture runs
    pa_time_event* deadline = nullptr;  // of the step under way, or for finding another output
    int lostError = PA_ERR_TIMEOUT;     // why the last stream was lost, for the fatal line
    CapturePhase phase = CapturePhase::connecting;
    int exitStatus = exitFailed;  // set when the run ends
};

CaptureHolder& holderOf(void* userdata) { return *static_cast<CaptureHolder*>(userdata); }

pa_sample_spec sampleFormat(const CaptureSettings& settings) {
    return pa_sample_spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(settings.sampleRate),
                          static_cast<std::uint8_t>(settings.channelCount)};
}

int contextError(const CaptureHolder& holder) {
    return holder.context ? pa_context_errno(holder.context) : PA_ERR_INTERNAL;
}

// ---- the end of the run

// The one way the run ends: the main loop returns `status`. Later callbacks do nothing.
void quit(CaptureHolder& holder, int status) {
    if (holder.phase == CapturePhase::ended) return;
    holder.phase = CapturePhase::ended;
    holder.exitStatus = status;
    pa_mainloop_quit(holder.mainloop, status);
}

// "soundtap: " + message + line feed on standard error, then the run ends with status 1. Only the
// first failure speaks.
void fail(CaptureHolder& holder, std::string_view message) {
    if (holder.phase == CapturePhase::ended) return;
    std::string line = "soundtap: ";
    line += message;
    line += '\n';
    (void)writeAll(STDERR_FILENO, line);  // the run ends with status 1 either way
    quit(holder, exitFailed);
}

// Ends the run after a failure, with the message for how far the capture had come. While stopping,
// any end is the end that was asked for: status 0.
void failWith(CaptureHolder& holder, const std::string& description) {
    switch (holder.phase) {
    case CapturePhase::connecting:
    case CapturePhase::findingDevice:
        return fail(holder, "не удалось подключиться к звуковому серверу: " + description);
    case CapturePhase::starting:
        return fail(holder, "не удалось начать захват: " + description);
    case CapturePhase::capturing:
        return fail(holder, "поток остановлен: " + description);
    case CapturePhase::stopping:
        return quit(holder, exitOk);
    case CapturePhase::ended:
        return;
    }
}

void failAt(CaptureHolder& holder, int errorCode) { failWith(holder, pa_strerror(errorCode)); }

// ---- deadlines

void clearDeadline(CaptureHolder& holder) {
    if (holder.deadline) pa_mainloop_get_api(holder.mainloop)->time_free(holder.deadline);
    holder.deadline = nullptr;
}

void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    CaptureHolder& holder = holderOf(userdata);
    clearDeadline(holder);
    failAt(holder, holder.lostError);
}

// The step under way has this long from now; when it passes, the run ends as `failAt` says with
// `lostError`.
void setDeadline(CaptureHolder& holder, pa_usec_t after) {
    if (holder.deadline) {
        pa_context_rttime_restart(holder.context, holder.deadline, pa_rtclock_now() + after);
    } else {
        holder.deadline = pa_context_rttime_new(holder.context, pa_rtclock_now() + after, onDeadline, &holder);
    }
}

// ---- the streams and their one read loop

// Disconnects and frees the stream, its callbacks silenced first; what it held is dropped.
void releaseStream(CaptureStream& capture) {
    if (capture.stream) {
        pa_stream_set_state_callback(capture.stream, nullptr, nullptr);
        pa_stream_set_read_callback(capture.stream, nullptr, nullptr);
        pa_stream_disconnect(capture.stream);  // fails only for a stream that is no longer connected
        pa_stream_unref(capture.stream);
    }
    capture = CaptureStream{};
}

// Writes what the stream holds now, as whole frames; false when the write failed. A full pipe holds
// the loop here: the server keeps what the reader has not taken yet.
[[nodiscard]] bool writeRecorded(const PcmWriter& writer, CaptureStream& capture) {
    const std::size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(capture.stream));
    while (pa_stream_readable_size(capture.stream) > 0) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (pa_stream_peek(capture.stream, &data, &size) < 0 || size == 0) return true;
        const bool written = writeWholeFrames(writer, capture.remainder, data, size, frameBytes);
        pa_stream_drop(capture.stream);
        if (!written) return false;
    }
    return true;
}

// `next` has its first fragment: what `current` still holds goes out, then `next` takes its place.
// Until then `current` goes on: a monitor can take a second or two to deliver after a player moved
// onto its output, and the old one keeps the output's time meanwhile.
void promoteNext(CaptureHolder& holder) {
    if (!holder.next.stream) return;
    if (holder.current.stream && !writeRecorded(holder.writer, holder.current)) return quit(holder, exitOk);
    // A frame the old stream began and never finished stays out: the new one starts on a frame.
    releaseStream(holder.current);
    holder.current = std::move(holder.next);
    holder.next = CaptureStream{};
    holder.lostError = PA_ERR_TIMEOUT;
    clearDeadline(holder);
}

void onStreamRead(pa_stream* stream, std::size_t, void* userdata) {
    CaptureHolder& holder = holderOf(userdata);
    if (stream == holder.next.stream && holder.phase == CapturePhase::capturing) promoteNext(holder);
    if (stream != holder.current.stream) return;
    if (holder.phase != CapturePhase::capturing && holder.phase != CapturePhase::stopping) return;
    if (!writeRecorded(holder.writer, holder.current)) quit(holder, exitOk);
}

void onStreamState(pa_stream* stream, void* userdata);

// Opens `next` on the output's monitor (replacing a `next` under way).
void openRecording(CaptureHolder& holder, const DefaultOutput& output) {
    releaseStream(holder.next);
    if (holder.phase == CapturePhase::findingDevice) holder.phase = CapturePhase::starting;
    // While nothing else records, a device that cannot be recorded ends the run.
    if (!holder.deadline && !holder.current.stream) setDeadline(holder, startTimeout);
    const pa_sample_spec format = sampleFormat(holder.settings);
    pa_channel_map map;
    pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
    holder.next.stream = pa_stream_new(holder.context, "system audio", &format, &map);
    if (!holder.next.stream) return failAt(holder, contextError(holder));
    holder.next.sink = output.sink;
    pa_stream_set_state_callback(holder.next.stream, onStreamState, &holder);
    pa_stream_set_read_callback(holder.next.stream, onStreamRead, &holder);
    const pa_buffer_attr attributes = captureBufferAttributes(holder.settings);
    // No PA_STREAM_ADJUST_LATENCY: that would make the fragment the device's latency, and a short
    // one the period of the whole graph. A stream that lost its device must not be moved to another
    // source, which could be a microphone: soundtap itself moves to the next default output's monitor.
    if (pa_stream_connect_record(holder.next.stream, output.monitorSource.c_str(), &attributes, PA_STREAM_DONT_MOVE) <
        0) {
        holder.lostError = contextError(holder);
        releaseStream(holder.next);
    }
}

// ---- following the default output

[[nodiscard]] bool follows(const CaptureHolder& holder) {
    return holder.phase == CapturePhase::findingDevice || holder.phase == CapturePhase::capturing;
}

void followDefaultOutput(CaptureHolder& holder) {
    if (follows(holder) && !askDefaultOutput(holder.defaultOutput)) failAt(holder, contextError(holder));
}

void onDefaultOutput(const DefaultOutputAnswer& answer, void* userdata) {
    CaptureHolder& holder = holderOf(userdata);
    if (!follows(holder)) return;
    if (!answer) {
        if (holder.phase == CapturePhase::findingDevice) {
            if (answer.error() == PA_ERR_NOENTITY) return fail(holder, "не найден дисплей");
            return failAt(holder, answer.error());
        }
        // No default output for now: the deadline runs while nothing records.
        holder.lostError = answer.error();
        return;
    }
    // The default came back before the move was done.
    if (holder.current.stream && holder.current.sink == answer->sink) return releaseStream(holder.next);
    if (holder.next.stream && holder.next.sink == answer->sink) return;
    openRecording(holder, *answer);
}

// A stream failed on its own (its device went away, or the server refused it). The capture waits
// for another default output; if none can be recorded within the deadline, the run ends.
void onStreamLost(CaptureHolder& holder, pa_stream* stream, int errorCode) {
    if (holder.phase != CapturePhase::capturing) return failAt(holder, errorCode);
    holder.lostError = errorCode;
    if (stream == holder.next.stream) {
        // The next change of outputs asks again; until then the capture stays where it is, or,
        // with nothing recording, the deadline runs.
        return releaseStream(holder.next);
    }
    releaseStream(holder.current);
    if (!holder.deadline) setDeadline(holder, replacementTimeout);
    followDefaultOutput(holder);
}

// ---- capturing and stopping

void beginStop(CaptureHolder& holder) {
    holder.phase = CapturePhase::stopping;
    releaseStream(holder.next);
    setDeadline(holder, stopTimeout);
    // The server's answer is the stream's TERMINATED state, after every fragment recorded before it.
    if (!holder.current.stream || pa_stream_disconnect(holder.current.stream) < 0) quit(holder, exitOk);
}

void onStandardInput(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t, void* userdata) {
    CaptureHolder& holder = holderOf(userdata);
    std::array<char, 4096> scratch;
    const ssize_t got = ::read(fd, scratch.data(), scratch.size());
    if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) return;
    // End of input, or an input that cannot be read any more.
    api->io_free(event);
    holder.input = nullptr;
    if (holder.phase == CapturePhase::capturing) beginStop(holder);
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

void onStreamState(pa_stream* stream, void* userdata) {
    CaptureHolder& holder = holderOf(userdata);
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

// ---- connecting, and the run

void onContextState(pa_context* context, void* userdata) {
    CaptureHolder& holder = holderOf(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (holder.phase != CapturePhase::connecting) return;
        holder.phase = CapturePhase::findingDevice;
        holder.defaultOutput = DefaultOutputWatch{context, onDefaultOutput, &holder};
        if (!watchDefaultOutput(holder.defaultOutput)) return failAt(holder, contextError(holder));
        followDefaultOutput(holder);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        failAt(holder, contextError(holder));
        break;
    default:
        break;
    }
}

// Connects to the audio server (never starting one); the rest of the start follows from there.
void start(CaptureHolder& holder) {
    holder.context = pa_context_new(pa_mainloop_get_api(holder.mainloop), "soundtap");
    if (!holder.context) return failAt(holder, PA_ERR_INTERNAL);
    pa_context_set_state_callback(holder.context, onContextState, &holder);
    setDeadline(holder, connectTimeout);
    // The user's session owns the server: never start one. A refusal shows as the FAILED state.
    if (pa_context_connect(holder.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failAt(holder, contextError(holder));
    }
}

// Frees what the run made, streams before the context before the loop, as libpulse asks.
void tearDown(CaptureHolder& holder) {
    releaseStream(holder.next);
    releaseStream(holder.current);
    pa_mainloop_api* api = pa_mainloop_get_api(holder.mainloop);
    if (holder.input) api->io_free(holder.input);
    holder.input = nullptr;
    clearDeadline(holder);
    stopWatchingDefaultOutput(holder.defaultOutput);
    if (holder.context) {
        pa_context_set_state_callback(holder.context, nullptr, nullptr);
        pa_context_disconnect(holder.context);
        pa_context_unref(holder.context);
        holder.context = nullptr;
    }
    pa_mainloop_free(holder.mainloop);
    holder.mainloop = nullptr;
}

}  // namespace

pa_buffer_attr captureBufferAttributes(const CaptureSettings& settings) {
    const auto any = static_cast<std::uint32_t>(-1);
    const pa_sample_spec format = sampleFormat(settings);
    const auto frames = static_cast<std::uint32_t>(settings.sampleRate) * fragmentMilliseconds / 1000;
    return pa_buffer_attr{any, any, any, any, static_cast<std::uint32_t>(frames * pa_frame_size(&format))};
}

int runCapture(CaptureSettings settings) {
    CaptureHolder holder;
    holder.settings = settings;
    holder.mainloop = pa_mainloop_new();
    if (!holder.mainloop) {
        // The run ends with status 1 either way.
        (void)writeAll(STDERR_FILENO, "soundtap: не удалось подключиться к звуковому серверу: " +
                                          std::string{pa_strerror(PA_ERR_INTERNAL)} + "\n");
        return exitFailed;
    }
    start(holder);
    int loopStatus = 0;
    // Below zero when the loop itself broke (its poll failed): the capture cannot go on.
    if (pa_mainloop_run(holder.mainloop, &loopStatus) < 0) failWith(holder, systemErrorText("poll"));
    tearDown(holder);
    return holder.exitStatus;
}
