/*
 * Runs one capture, from the first connection to the exit status, on a libpulse main loop.
 * `runCapture` makes the loop and hands over to `start`; after that the context's state callback
 * moves the run on to finding the default output, whose monitor `openRecording` then records. The
 * holder's `phase` tells the steps whether they may still act and picks the wording of a failure.
 * Once the loop exists, failures and timeouts end in `quit`, which only asks the loop to return,
 * so the context and the loop are freed afterwards in `tearDown`, outside their own callbacks.
 */
#include "soundtap/capture-start.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "common/write-all.h"
#include "soundtap/audio-output.h"
#include "soundtap/default-output.h"

namespace {

// Connecting and finding the device, then starting the stream: a server that stalls fails the start.
constexpr pa_usec_t connectTimeout = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t startTimeout = 5 * PA_USEC_PER_SEC;

int contextError(const CaptureHolder& holder) {
    return holder.context ? pa_context_errno(holder.context) : PA_ERR_INTERNAL;
}

pa_sample_spec sampleFormat(const CaptureSettings& settings) {
    // The caller must pass a channel count within libpulse's limit: the cast to eight bits would
    // turn 258 into 2.
    return pa_sample_spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(settings.sampleRate),
                          static_cast<std::uint8_t>(settings.channelCount)};
}

void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto& holder = *static_cast<CaptureHolder*>(userdata);
    clearDeadline(holder);
    // `lostError` starts out as a timeout, so a plain stall is reported as one, while a refused
    // recording has left its own reason there.
    failAt(holder, holder.lostError);
}

void onContextState(pa_context* context, void* userdata) {
    auto& holder = *static_cast<CaptureHolder*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (holder.phase != CapturePhase::connecting) return;
        holder.phase = CapturePhase::findingDevice;
        if (!watchDefaultOutput(holder)) return failAt(holder, contextError(holder));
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

// Frees what the run made, streams before the context before the loop, as libpulse asks.
void tearDown(CaptureHolder& holder) {
    releaseStream(holder.next);
    releaseStream(holder.current);
    pa_mainloop_api* api = pa_mainloop_get_api(holder.mainloop);
    if (holder.input) api->io_free(holder.input);
    holder.input = nullptr;
    clearDeadline(holder);
    if (holder.context) {
        // Callbacks go first, since disconnecting changes the context's state and would call
        // `onContextState` during the teardown.
        pa_context_set_state_callback(holder.context, nullptr, nullptr);
        pa_context_set_subscribe_callback(holder.context, nullptr, nullptr);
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
    // Two float channels make 8-byte frames, so the fragment is 1024 * 8 = 8192 bytes.
    return pa_buffer_attr{any, any, any, any, static_cast<std::uint32_t>(fragmentFrames * pa_frame_size(&format))};
}

// Works in `next` and leaves `current` alone, so a recording under way goes on meanwhile. A
// deadline already running is kept, not extended, so repeated calls cannot put it off.
void openRecording(CaptureHolder& holder, const char* sink, const char* monitorSource) {
    releaseStream(holder.next);
    // From here a failure reads as a failed start; a call made while capturing leaves the phase as
    // it is.
    if (holder.phase == CapturePhase::findingDevice) holder.phase = CapturePhase::starting;
    // While nothing else records, a device that cannot be recorded ends the run.
    if (!holder.deadline && !holder.current.stream) setDeadline(holder, startTimeout);
    const pa_sample_spec format = sampleFormat(holder.settings);
    pa_channel_map map;
    pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
    holder.next.stream = pa_stream_new(holder.context, "system audio", &format, &map);
    if (!holder.next.stream) return failAt(holder, contextError(holder));
    holder.next.sink = sink;
    pa_stream_set_state_callback(holder.next.stream, onStreamState, &holder);
    pa_stream_set_read_callback(holder.next.stream, onStreamRead, &holder);
    const pa_buffer_attr attributes = captureBufferAttributes(holder.settings);
    // A stream that lost its device must not be moved to another source, which could be a
    // microphone: soundtap itself moves to the next default output's monitor.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(holder.next.stream, monitorSource, &attributes, flags) < 0) {
        // A refusal does not end the run by itself: the reason is kept for `onDeadline` to report
        // if the deadline passes.
        holder.lostError = contextError(holder);
        releaseStream(holder.next);
    }
}

void setDeadline(CaptureHolder& holder, pa_usec_t after) {
    // One timer serves every step: a second call moves it, counting from now, instead of adding
    // another.
    if (holder.deadline) {
        pa_context_rttime_restart(holder.context, holder.deadline, pa_rtclock_now() + after);
    } else {
        holder.deadline = pa_context_rttime_new(holder.context, pa_rtclock_now() + after, onDeadline, &holder);
    }
}

void clearDeadline(CaptureHolder& holder) {
    if (holder.deadline) pa_mainloop_get_api(holder.mainloop)->time_free(holder.deadline);
    holder.deadline = nullptr;
}

void start(CaptureHolder& holder) {
    holder.context = pa_context_new(pa_mainloop_get_api(holder.mainloop), "soundtap");
    if (!holder.context) return failAt(holder, PA_ERR_INTERNAL);
    // Set before connecting, as the state can change inside `pa_context_connect`.
    pa_context_set_state_callback(holder.context, onContextState, &holder);
    setDeadline(holder, connectTimeout);
    // The user's session owns the server: never start one. A refusal shows as the FAILED state.
    if (pa_context_connect(holder.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failAt(holder, contextError(holder));
    }
}

void quit(CaptureHolder& holder, int status) {
    if (holder.phase == CapturePhase::ended) return;
    // Closing the phase makes the first status final: a later `quit(holder, 0)` cannot turn a 1
    // into success.
    holder.phase = CapturePhase::ended;
    holder.exitStatus = status;
    pa_mainloop_quit(holder.mainloop, status);
}

void fail(CaptureHolder& holder, std::string_view message) {
    // Checked here as well as in `quit`, because the line is printed before `quit` is reached.
    if (holder.phase == CapturePhase::ended) return;
    std::string line = "soundtap: ";
    line += message;
    line += '\n';
    (void)writeAll(STDERR_FILENO, line);  // the run ends with status 1 either way
    quit(holder, 1);
}

void failAt(CaptureHolder& holder, int errorCode) { failWith(holder, pa_strerror(errorCode)); }

void failWith(CaptureHolder& holder, const std::string& description) {
    switch (holder.phase) {
    case CapturePhase::connecting:
    case CapturePhase::findingDevice:
        return fail(holder, "нет доступа к записи экрана: " + description);
    case CapturePhase::starting:
        return fail(holder, "не удалось начать захват: " + description);
    case CapturePhase::capturing:
        return fail(holder, "поток остановлен: " + description);
    case CapturePhase::stopping:
        return quit(holder, 0);
    case CapturePhase::ended:
        return;
    }
}

int runCapture(CaptureSettings settings) {
    // Callbacks hold this object's address, so it must stay in place until `tearDown` has removed
    // them.
    CaptureHolder holder;
    holder.settings = settings;
    holder.mainloop = pa_mainloop_new();
    // `fail` cannot serve here, since `quit` needs a loop to stop.
    if (!holder.mainloop) {
        // The run ends with status 1 either way.
        (void)writeAll(STDERR_FILENO,
                       "soundtap: нет доступа к записи экрана: " + std::string{pa_strerror(PA_ERR_INTERNAL)} + "\n");
        return 1;
    }
    start(holder);
    int loopStatus = 0;
    // Below zero when the loop itself broke (its poll failed): the capture cannot go on.
    if (pa_mainloop_run(holder.mainloop, &loopStatus) < 0)
        failWith(holder, std::string{"poll: "} + std::strerror(errno));
    tearDown(holder);
    // Taken from the holder and not from `loopStatus`, which a broken loop does not set.
    return holder.exitStatus;
}
