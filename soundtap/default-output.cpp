#include "soundtap/default-output.h"

#include <cstring>

#include "soundtap/audio-output.h"

namespace {

// How long the capture may be without a stream before the run ends: on PipeWire the session
// manager takes a moment to name the next default (or its "Dummy Output") after a device goes.
constexpr pa_usec_t replacementTimeout = 5 * PA_USEC_PER_SEC;

[[nodiscard]] bool follows(CaptureHolder& holder) {
    return holder.phase == CapturePhase::findingDevice || holder.phase == CapturePhase::capturing;
}

void onDefaultSink(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto& holder = *static_cast<CaptureHolder*>(userdata);
    if (eol > 0 || !follows(holder)) return;  // the end of a list whose one entry came before
    if (!info) {
        const int error = eol < 0 ? pa_context_errno(context) : PA_ERR_NOENTITY;
        if (holder.phase == CapturePhase::findingDevice) {
            if (error == PA_ERR_NOENTITY) return fail(holder, "не найден дисплей");
            return failAt(holder, error);
        }
        // No default output for now: the deadline runs while nothing records.
        holder.lostError = error;
        return;
    }
    // The default came back before the move was done.
    if (holder.current.stream && holder.current.sink == info->name) return releaseStream(holder.next);
    if (holder.next.stream && holder.next.sink == info->name) return;
    if (!info->monitor_source_name) return;
    openRecording(holder, info->name, info->monitor_source_name);
}

void onServerEvent(pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* userdata) {
    auto& holder = *static_cast<CaptureHolder*>(userdata);
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // The server's change events carry its default output; an output that comes or goes may
    // become the default without one on some servers.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK && type != PA_SUBSCRIPTION_EVENT_CHANGE)) {
        followDefaultOutput(holder);
    }
}

// Writes what the stream holds now; false when the write failed.
[[nodiscard]] bool drain(CaptureHolder& holder, CaptureStream& capture) {
    const std::size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(capture.stream));
    while (pa_stream_readable_size(capture.stream) > 0) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (pa_stream_peek(capture.stream, &data, &size) < 0 || size == 0) return true;
        const bool written = writeWholeFrames(holder.writer, capture.remainder, data, size, frameBytes);
        pa_stream_drop(capture.stream);
        if (!written) return false;
    }
    return true;
}

}  // namespace

bool watchDefaultOutput(CaptureHolder& holder) {
    pa_context_set_subscribe_callback(holder.context, onServerEvent, &holder);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK);
    pa_operation* subscribing = pa_context_subscribe(holder.context, mask, nullptr, nullptr);
    if (!subscribing) return false;
    pa_operation_unref(subscribing);
    return true;
}

void followDefaultOutput(CaptureHolder& holder) {
    if (!follows(holder)) return;
    pa_operation* lookup = pa_context_get_sink_info_by_name(holder.context, "@DEFAULT_SINK@", onDefaultSink, &holder);
    if (!lookup) return failAt(holder, pa_context_errno(holder.context));
    pa_operation_unref(lookup);
}

void promoteNext(CaptureHolder& holder) {
    if (!holder.next.stream) return;
    if (holder.current.stream && !drain(holder, holder.current)) return quit(holder, 0);
    // A frame the old stream began and never finished stays out: the new one starts on a frame.
    releaseStream(holder.current);
    holder.current = std::move(holder.next);
    holder.next = CaptureStream{};
    holder.lostError = PA_ERR_TIMEOUT;
    clearDeadline(holder);
}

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

void releaseStream(CaptureStream& capture) {
    if (capture.stream) {
        pa_stream_set_state_callback(capture.stream, nullptr, nullptr);
        pa_stream_set_read_callback(capture.stream, nullptr, nullptr);
        pa_stream_disconnect(capture.stream);  // fails only for a stream that is no longer connected
        pa_stream_unref(capture.stream);
    }
    capture = CaptureStream{};
}
