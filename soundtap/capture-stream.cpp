// The capture stream: a recording of the device's monitor, delivered as planar float buffers.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "soundtap/audio-server-connection.h"
#include "soundtap/capture-service.h"

namespace {

constexpr pa_usec_t startTimeout = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t stopTimeout = 2 * PA_USEC_PER_SEC;
constexpr pa_usec_t fragmentDuration = 10 * PA_USEC_PER_MSEC;
// Audio held for an output on another queue that does not keep up; beyond it fragments are
// dropped rather than hoarded. (An output on the stream's own queue holds the connection instead.)
constexpr std::size_t maxQueuedSeconds = 10;

}  // namespace

enum class CapturePhase { idle, connecting, starting, running, stopping, ended };

struct OutputSlot {
    std::shared_ptr<StreamOutput> output;
    StreamOutputType type;
    std::shared_ptr<SerialQueue> queue;
};

// The stream's own connection lives on its home queue (the queue of its first audio output), so
// fragments reach that output with no hand-over between threads.
struct CaptureStream : std::enable_shared_from_this<CaptureStream> {
    ContentFilter filter;
    StreamConfiguration configuration;
    std::shared_ptr<StreamDelegate> delegate;

    std::mutex mutex;  // guards `started`, `outputs` and `home` for callers on any thread
    // Never reset, even when the start fails, so a stream object can be started only once.
    bool started = false;
    std::vector<OutputSlot> outputs;  // fixed once started
    // Set once, before the first task is posted to it, which is why code on that queue reads it
    // without the lock.
    std::shared_ptr<SerialQueue> home;

    // On the home queue only.
    CapturePhase phase = CapturePhase::idle;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* deadline = nullptr;
    CaptureCompletion pending;  // of the start or stop under way
    // A reference to itself: the callbacks get a bare pointer, so the stream must not go away
    // while they are installed. `endRecording` gives it up.
    std::shared_ptr<CaptureStream> keepAlive;  // while the server may still call back
    // Shared with tasks on other queues, which may finish after the stream is gone. It counts the
    // bytes waiting for all such outputs together, not per output.
    std::shared_ptr<std::atomic<std::size_t>> queuedBytes = std::make_shared<std::atomic<std::size_t>>(0);

    CaptureStream(ContentFilter contentFilter, StreamConfiguration streamConfiguration,
                  std::shared_ptr<StreamDelegate> streamDelegate)
        : filter{std::move(contentFilter)},
          configuration{streamConfiguration},
          delegate{std::move(streamDelegate)} {}
};

namespace {

// The start's timer goes before its answer, which leaves the deadline free for `beginStop` to set.
void completeStart(CaptureStream& capture, std::optional<CaptureError> error) {
    clearDeadline(queueLoopApi(*capture.home), capture.deadline);
    if (auto completion = std::exchange(capture.pending, nullptr)) completion(std::move(error));
}

// Leaves the server for good. Dropping the objects waits for a task of its own, outside their
// callbacks.
void endRecording(CaptureStream& capture) {
    capture.phase = CapturePhase::ended;
    clearDeadline(queueLoopApi(*capture.home), capture.deadline);
    if (capture.stream) {
        // Silenced before disconnecting: the TERMINATED state this brings about would otherwise
        // lead back into `recordingEnded`.
        pa_stream_set_state_callback(capture.stream, nullptr, nullptr);
        pa_stream_set_read_callback(capture.stream, nullptr, nullptr);
        pa_stream_disconnect(capture.stream);
    }
    if (capture.context) {
        pa_context_set_state_callback(capture.context, nullptr, nullptr);
        pa_context_disconnect(capture.context);
    }
    // The queue is serial, so this task runs after the current callback has returned. Until then
    // `keep` holds the stream object, and callers up the stack may go on using `capture`.
    post(*capture.home, [stream = std::exchange(capture.stream, nullptr),
                         context = std::exchange(capture.context, nullptr),
                         keep = std::move(capture.keepAlive)] {
        if (stream) pa_stream_unref(stream);
        if (context) pa_context_unref(context);
    });
}

// The answer to whatever was under way when the recording ended; a running stream tells its
// delegate instead.
void recordingEnded(CaptureStream& capture, std::optional<CaptureError> error) {
    // The phase is read first because `endRecording` overwrites it, and the completion is taken
    // out so that a second call finds nothing left to answer.
    const CapturePhase phase = capture.phase;
    auto completion = std::exchange(capture.pending, nullptr);
    auto delegate = capture.delegate;
    endRecording(capture);
    if (phase == CapturePhase::running) {
        if (delegate) delegate->didStopWithError(error.value_or(errorOf(PA_ERR_KILLED)));
    } else if (completion) {
        // Only a stop counts an end without an error as success; a start that meets TERMINATED
        // fails with PA_ERR_KILLED.
        if (phase != CapturePhase::stopping && !error) error = errorOf(PA_ERR_KILLED);
        completion(std::move(error));
    }
}

void deliver(CaptureStream& capture, const std::byte* data, std::size_t size) {
    const auto channels = static_cast<std::size_t>(capture.configuration.channelCount);
    // Whole frames only: with two channels a frame is 8 bytes, so 3840 bytes give 480 frames, and
    // fewer than 8 give none.
    const std::size_t frames = size / (channels * sizeof(float));
    if (frames == 0) return;
    // Null data with a size is a hole in the recording: buffers without data, so silence.
    const SampleBuffer buffer = makePlanarSampleBuffer(data, frames, channels);
    const std::size_t bytes = frames * channels * sizeof(float);
    // At 48 kHz stereo this is 10 * 48000 * 2 * 4 = 3,840,000 bytes, or 1000 fragments of 10 ms.
    const std::size_t limit =
        maxQueuedSeconds * static_cast<std::size_t>(capture.configuration.sampleRate) * channels * sizeof(float);
    for (const auto& slot : capture.outputs) {
        if (slot.type != StreamOutputType::audio) continue;
        // The same queue object means this code already runs where the output expects its calls,
        // and a direct call keeps the buffers ahead of the stop's answer.
        if (slot.queue == capture.home) {
            slot.output->didOutputSampleBuffer(buffer, StreamOutputType::audio);
            continue;
        }
        // Only this function adds to the counter, and only on the home queue; the posted tasks
        // just subtract, so the total cannot pass the limit between check and addition. A fragment
        // that does not fit is skipped for this output alone.
        if (capture.queuedBytes->load() + bytes > limit) continue;
        *capture.queuedBytes += bytes;
        // The task holds its own output, buffer and counter, and no reference to the stream. Its
        // bytes are given back after the output has returned, so a fragment being handled still
        // counts.
        post(*slot.queue, [output = slot.output, buffer, queued = capture.queuedBytes, bytes] {
            output->didOutputSampleBuffer(buffer, StreamOutputType::audio);
            *queued -= bytes;
        });
    }
}

// Takes every fragment that is waiting. The phase is not checked, so audio that arrives between
// the stop request and the server's answer is still delivered.
void onStreamRead(pa_stream* stream, std::size_t, void* userdata) {
    auto& capture = *static_cast<CaptureStream*>(userdata);
    for (;;) {
        const void* data = nullptr;
        std::size_t size = 0;
        // Size zero means the buffer is empty and there is nothing to drop; a hole has null data
        // but a size, so it is delivered and dropped like a fragment.
        if (pa_stream_peek(stream, &data, &size) < 0 || size == 0) return;
        deliver(capture, static_cast<const std::byte*>(data), size);
        // A failed output may have ended the recording from inside the delivery.
        if (capture.stream != stream) return;
        // Dropped only after delivery, since the memory behind `data` is not valid from here on.
        pa_stream_drop(stream);
    }
}

void onStreamState(pa_stream* stream, void* userdata) {
    auto& capture = *static_cast<CaptureStream*>(userdata);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        if (capture.phase != CapturePhase::starting) return;
        capture.phase = CapturePhase::running;
        completeStart(capture, std::nullopt);
        break;
    case PA_STREAM_FAILED:
        recordingEnded(capture, contextError(pa_stream_get_context(stream)));
        break;
    case PA_STREAM_TERMINATED:
        recordingEnded(capture, std::nullopt);
        break;
    default:
        break;
    }
}

void openRecording(CaptureStream& capture) {
    const StreamConfiguration& configuration = capture.configuration;
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(configuration.sampleRate),
                                      static_cast<std::uint8_t>(configuration.channelCount)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
    capture.stream = pa_stream_new(capture.context, "system audio", &sampleFormat, &map);
    if (!capture.stream) {
        recordingEnded(capture, contextError(capture.context));
        return;
    }
    pa_stream_set_state_callback(capture.stream, onStreamState, &capture);
    pa_stream_set_read_callback(capture.stream, onStreamRead, &capture);
    const auto any = static_cast<std::uint32_t>(-1);
    const pa_buffer_attr attributes{any, any, any, any,
                                    fragmentBytes(configuration.sampleRate, configuration.channelCount)};
    // Short fragments keep the first bytes close to the start. A stream that lost its device must
    // fail rather than be moved to another source, which could be a microphone.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    // Phase and timer are set before connecting, so that whatever the connection reports finds the
    // start under way: `onStreamState` ignores READY in any other phase.
    capture.phase = CapturePhase::starting;
    rearmDeadline(capture.context, capture.deadline, startTimeout);
    if (pa_stream_connect_record(capture.stream, capture.filter.display.monitorSourceName.c_str(), &attributes,
                                 flags) < 0) {
        recordingEnded(capture, contextError(capture.context));
    }
}

void onConnectionState(pa_context* context, void* userdata) {
    auto& capture = *static_cast<CaptureStream*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (capture.phase == CapturePhase::connecting) openRecording(capture);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        recordingEnded(capture, contextError(context));
        break;
    default:
        break;
    }
}

// Serves the connection, the start and the stop alike; `recordingEnded` hands the timeout to
// whichever completion is pending.
void onRecordingTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto& capture = *static_cast<CaptureStream*>(userdata);
    if (capture.phase == CapturePhase::running) return;
    recordingEnded(capture, errorOf(PA_ERR_TIMEOUT));
}

void beginRecording(CaptureStream& capture, CaptureCompletion completion) {
    const StreamConfiguration& configuration = capture.configuration;
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(configuration.sampleRate),
                                      static_cast<std::uint8_t>(configuration.channelCount)};
    // The values are checked as `int` too, because the casts above narrow them: 258 channels would
    // become 2 and pass as valid.
    if (configuration.sampleRate <= 0 || configuration.channelCount <= 0 ||
        configuration.channelCount > static_cast<int>(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&sampleFormat)) {
        capture.phase = CapturePhase::ended;
        completion(errorOf(PA_ERR_INVALID));
        return;
    }
    capture.phase = CapturePhase::connecting;
    capture.pending = std::move(completion);
    capture.keepAlive = capture.shared_from_this();
    if (!openConnection(queueLoopApi(*capture.home), onConnectionState, onRecordingTimeout, &capture,
                        capture.context, capture.deadline)) {
        recordingEnded(capture, errorOf(PA_ERR_INTERNAL));
    }
}

void beginStop(CaptureStream& capture, CaptureCompletion completion) {
    // Also refuses a stop while the start is still pending, and a second stop, without touching
    // the completion that is already waiting.
    if (capture.phase != CapturePhase::running) {
        completion(errorOf(PA_ERR_BADSTATE));
        return;
    }
    capture.phase = CapturePhase::stopping;
    capture.pending = std::move(completion);
    // If the server has not answered within two seconds, the stop completes with the timeout
    // error.
    capture.deadline = pa_context_rttime_new(capture.context, pa_rtclock_now() + stopTimeout, onRecordingTimeout,
                                             &capture);
    // The server's answer arrives as the stream's TERMINATED state, after every fragment before it.
    if (pa_stream_disconnect(capture.stream) < 0) recordingEnded(capture, contextError(capture.context));
}

}  // namespace

std::shared_ptr<CaptureStream> makeCaptureStream(ContentFilter filter, StreamConfiguration configuration,
                                                 std::shared_ptr<StreamDelegate> delegate) {
    return std::make_shared<CaptureStream>(std::move(filter), configuration, std::move(delegate));
}

std::optional<CaptureError> addStreamOutput(CaptureStream& stream, std::shared_ptr<StreamOutput> output,
                                            StreamOutputType type, std::shared_ptr<SerialQueue> queue) {
    if (!output || !queue) return errorOf(PA_ERR_INVALID);
    // Screen outputs are accepted, but `deliver` passes over them. The configuration does not
    // change after construction, so it is read without the lock.
    if (type == StreamOutputType::audio && !stream.configuration.capturesAudio) return errorOf(PA_ERR_NOTSUPPORTED);
    const std::lock_guard lock{stream.mutex};
    // Refusing late outputs is what lets `deliver` walk the list without the lock.
    if (stream.started) return errorOf(PA_ERR_BADSTATE);
    stream.outputs.push_back(OutputSlot{std::move(output), type, std::move(queue)});
    return std::nullopt;
}

void startCapture(CaptureStream& stream, CaptureCompletion completion) {
    {
        const std::lock_guard lock{stream.mutex};
        if (stream.started) {
            completion(errorOf(PA_ERR_BADSTATE));
            return;
        }
        stream.started = true;
        const auto audio = std::find_if(stream.outputs.begin(), stream.outputs.end(),
                                        [](const OutputSlot& slot) { return slot.type == StreamOutputType::audio; });
        // Without an audio output the stream still records, on a queue of its own, and its
        // fragments go to nobody.
        stream.home = audio != stream.outputs.end() ? audio->queue : makeSerialQueue("ru.quelt.capture");
    }
    // The task owns a reference, so the caller may let go of the stream right away.
    // `shared_from_this` needs an object held by a shared pointer, as `makeCaptureStream` returns
    // it.
    post(*stream.home, [capture = stream.shared_from_this(), completion = std::move(completion)]() mutable {
        beginRecording(*capture, std::move(completion));
    });
}

void stopCapture(CaptureStream& stream, CaptureCompletion completion) {
    std::shared_ptr<SerialQueue> home;
    {
        const std::lock_guard lock{stream.mutex};
        home = stream.home;
    }
    if (!home) {
        completion(errorOf(PA_ERR_BADSTATE));
        return;
    }
    // Queued behind the start's task, so `beginStop` sees a phase that `beginRecording` has
    // already set.
    post(*home, [capture = stream.shared_from_this(), completion = std::move(completion)]() mutable {
        beginStop(*capture, std::move(completion));
    });
}

std::uint32_t fragmentBytes(int sampleRate, int channelCount) {
    // Multiplied before dividing, in 64 bits: 48000 * 10000 / 1000000 = 480 frames, and 2 channels
    // of 4 bytes make that 3840 bytes. A partial frame is cut off: 22050 Hz gives 220 frames, not
    // 220.5.
    const auto frames = static_cast<std::uint64_t>(sampleRate) * fragmentDuration / PA_USEC_PER_SEC;
    return static_cast<std::uint32_t>(frames * static_cast<std::uint64_t>(channelCount) * sizeof(float));
}
