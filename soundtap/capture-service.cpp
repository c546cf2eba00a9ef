/*
 * Lists a PulseAudio server's output devices and records the monitor source of one of them,
 * handing the samples to outputs on their own queues. One connection and one event-loop thread are
 * shared; libpulse callbacks run on that thread with its lock held, and the public calls that
 * touch shared state take the same lock. A listing goes from connecting to the server info to the
 * sink list and ends in finishContent. It has to come before a capture, since startCapture does
 * not connect by itself. A stream moves from idle through starting, running and stopping to ended.
 */
#include "soundtap/capture-service.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include <pulse/pulseaudio.h>

namespace {

constexpr pa_usec_t connectTimeout = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t startTimeout = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t stopTimeout = 2 * PA_USEC_PER_SEC;
constexpr pa_usec_t fragmentDuration = 10 * PA_USEC_PER_MSEC;
// Audio held for an output that does not keep up; beyond it fragments are dropped, not hoarded.
constexpr std::size_t maxQueuedSeconds = 10;

CaptureError errorOf(int code) {
    return CaptureError{pa_strerror(code)};
}

CaptureError contextError(pa_context* context) {
    // Without a context there is no error number to read, hence the general PA_ERR_INTERNAL.
    return errorOf(context ? pa_context_errno(context) : PA_ERR_INTERNAL);
}

// State of one listing, gathered over several callbacks. finishContent is where the timer and a
// still running operation are released.
struct ContentRequest {
    std::function<void(CaptureResult<ShareableContent>)> completion;
    // Armed by connect; stays null when the listing uses a connection that is already ready.
    pa_time_event* deadline = nullptr;
    pa_operation* operation = nullptr;
    std::string defaultSinkName;
    std::vector<CaptureDisplay> displays;
};

// The one connection to the audio server, with the thread that runs its event loop. Every field is
// touched with the loop's lock held.
struct AudioServerLink {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::optional<ContentRequest> contentRequest;  // one listing at a time
};

// Created on first use and not destroyed, so the loop's thread and streams destroyed late in the
// process can still use it. A null loop means the thread could not be started; getShareableContent
// and startCapture then answer with an error.
AudioServerLink& audioServerLink() {
    static AudioServerLink* const link = [] {
        auto* created = new AudioServerLink;
        created->loop = pa_threaded_mainloop_new();
        if (created->loop) {
            pa_threaded_mainloop_set_name(created->loop, "audio-server");
            if (pa_threaded_mainloop_start(created->loop) < 0) created->loop = nullptr;
        }
        return created;
    }();
    return *link;
}

pa_mainloop_api* loopApi(const AudioServerLink& link) {
    return pa_threaded_mainloop_get_api(link.loop);
}

// The loop's lock, unless the caller already runs on the loop's thread (which holds it).
struct LoopLock {
    // Null when no lock was taken, so the destructor unlocks just what the constructor locked.
    pa_threaded_mainloop* loop;
    // pa_threaded_mainloop_lock must not be called on the loop's own thread, yet completions
    // running there may call the public functions again. A null loop is accepted as well and takes
    // no lock.
    explicit LoopLock(pa_threaded_mainloop* target)
        : loop{target && !pa_threaded_mainloop_in_thread(target) ? target : nullptr} {
        if (loop) pa_threaded_mainloop_lock(loop);
    }
    ~LoopLock() {
        if (loop) pa_threaded_mainloop_unlock(loop);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;
};

// pa_context_rttime_new expects an absolute time on the monotonic clock, hence the current time
// plus the delay. Needs an existing context.
pa_time_event* armDeadline(AudioServerLink& link, pa_usec_t after, pa_time_event_cb_t callback,
                           void* userdata) {
    return pa_context_rttime_new(link.context, pa_rtclock_now() + after, callback, userdata);
}

void clearDeadline(AudioServerLink& link, pa_time_event*& deadline) {
    if (deadline) loopApi(link)->time_free(deadline);
    deadline = nullptr;
}

// ---- listing the output devices

void finishContent(AudioServerLink& link, CaptureResult<ShareableContent> result) {
    // A callback that arrives after the listing has ended finds no request and stops here, so the
    // completion runs once.
    if (!link.contentRequest) return;
    // The request is moved out and the slot emptied before the completion runs, so the completion
    // may start another listing without getting PA_ERR_BUSY.
    ContentRequest request = std::move(*link.contentRequest);
    link.contentRequest.reset();
    clearDeadline(link, request.deadline);
    // Answered operations were already dropped by settleOperation. One still set here is
    // unanswered, as after a timeout, and cancelling it keeps its callback from running later.
    if (request.operation) {
        pa_operation_cancel(request.operation);
        pa_operation_unref(request.operation);
    }
    // A connection that did not become ready is given up, while a ready one is kept for the next
    // listing. The state change raised by the disconnect finds no request and does nothing.
    if (!result && link.context && pa_context_get_state(link.context) != PA_CONTEXT_READY) {
        pa_context_disconnect(link.context);
    }
    request.completion(std::move(result));
}

// Drops our reference to the operation whose answer has come.
void settleOperation(ContentRequest& request) {
    if (request.operation) pa_operation_unref(request.operation);
    request.operation = nullptr;
}

// Runs with eol 0 for one sink at a time, then once more with a positive eol at the end of the
// list or a negative one on failure. Sinks without a name or a monitor source are skipped, since
// there would be nothing to record from.
void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto& link = *static_cast<AudioServerLink*>(userdata);
    if (!link.contentRequest) return;
    ContentRequest& request = *link.contentRequest;
    if (eol < 0) {
        settleOperation(request);
        finishContent(link, std::unexpected(contextError(context)));
    } else if (eol > 0) {
        settleOperation(request);
        auto displays = defaultDisplayFirst(std::move(request.displays), request.defaultSinkName);
        finishContent(link, ShareableContent{std::move(displays)});
    } else if (info && info->name && info->monitor_source_name) {
        request.displays.push_back(CaptureDisplay{info->name, info->monitor_source_name});
    }
}

void onServerInfo(pa_context* context, const pa_server_info* info, void* userdata) {
    auto& link = *static_cast<AudioServerLink*>(userdata);
    if (!link.contentRequest) return;
    ContentRequest& request = *link.contentRequest;
    // Must come before the sink query overwrites `operation`, or the reference to the answered one
    // would be lost.
    settleOperation(request);
    if (!info) {
        finishContent(link, std::unexpected(contextError(context)));
        return;
    }
    // The name may be null when the server has no default sink, and a std::string cannot be built
    // from null.
    request.defaultSinkName = info->default_sink_name ? info->default_sink_name : "";
    request.operation = pa_context_get_sink_info_list(context, onSinkInfo, &link);
    if (!request.operation) finishContent(link, std::unexpected(contextError(context)));
}

// Sends the first of two queries: onServerInfo takes the default sink's name and then asks for the
// sinks. Needs a ready context and a request in place; a null operation means the query was not
// sent, so no callback would end the listing.
void listDisplays(AudioServerLink& link) {
    link.contentRequest->operation = pa_context_get_server_info(link.context, onServerInfo, &link);
    if (!link.contentRequest->operation) finishContent(link, std::unexpected(contextError(link.context)));
}

void onContextState(pa_context* context, void* userdata) {
    auto& link = *static_cast<AudioServerLink*>(userdata);
    if (!link.contentRequest) return;  // a running stream hears of failures through its own state
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        listDisplays(link);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        finishContent(link, std::unexpected(contextError(context)));
        break;
    default:
        break;
    }
}

// The timer armed in connect is cleared in finishContent and not on READY, so its five seconds
// cover the connection and both queries together.
void onContentDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    finishContent(*static_cast<AudioServerLink*>(userdata), std::unexpected(errorOf(PA_ERR_TIMEOUT)));
}

void connect(AudioServerLink& link) {
    if (link.context) {
        // The callback goes first: disconnecting raises TERMINATED, and onContextState would take
        // that for a failure of the new request, which is already in place.
        pa_context_set_state_callback(link.context, nullptr, nullptr);
        pa_context_disconnect(link.context);
        pa_context_unref(link.context);
    }
    link.context = pa_context_new(loopApi(link), "soundtap");
    if (!link.context) {
        finishContent(link, std::unexpected(errorOf(PA_ERR_INTERNAL)));
        return;
    }
    pa_context_set_state_callback(link.context, onContextState, &link);
    link.contentRequest->deadline = armDeadline(link, connectTimeout, onContentDeadline, &link);
    // Never start a server of our own: the user's session owns it.
    if (pa_context_connect(link.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        // If the state callback has already reported the failure, the request is gone and this
        // call does nothing.
        finishContent(link, std::unexpected(contextError(link.context)));
    }
}

}  // namespace

// ---- the stream

enum class CapturePhase { idle, starting, running, stopping, ended };

struct OutputSlot {
    std::shared_ptr<StreamOutput> output;
    StreamOutputType type;
    std::shared_ptr<SerialQueue> queue;
};

// One recording, used once: the phase does not go back to idle. The libpulse callbacks hold this
// object's address as their user data, so it can be neither copied nor moved.
struct CaptureStream {
    ContentFilter filter;
    StreamConfiguration configuration;
    std::shared_ptr<StreamDelegate> delegate;
    std::vector<OutputSlot> outputs;
    CapturePhase phase = CapturePhase::idle;
    pa_stream* stream = nullptr;
    pa_time_event* deadline = nullptr;
    CaptureCompletion pending;  // of the start or stop under way
    // Shared with the posted tasks, which may outlive the stream, and atomic because they subtract
    // from it without the loop's lock.
    std::shared_ptr<std::atomic<std::size_t>> queuedBytes = std::make_shared<std::atomic<std::size_t>>(0);

    CaptureStream(ContentFilter contentFilter, StreamConfiguration streamConfiguration,
                  std::shared_ptr<StreamDelegate> streamDelegate)
        : filter{std::move(contentFilter)},
          configuration{streamConfiguration},
          delegate{std::move(streamDelegate)} {}
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;
};

namespace {

// Removes the callbacks before disconnecting, so the resulting state change does not reach
// onStreamState and no later event uses the capture's address. The caller holds the loop's lock; a
// second call does nothing.
void releaseServerStream(CaptureStream& capture) {
    if (!capture.stream) return;
    pa_stream_set_state_callback(capture.stream, nullptr, nullptr);
    pa_stream_set_read_callback(capture.stream, nullptr, nullptr);
    pa_stream_disconnect(capture.stream);
    pa_stream_unref(capture.stream);
    capture.stream = nullptr;
}

// The pointer leads into `outputs`, which addStreamOutput refuses to change once the stream has
// left idle.
const OutputSlot* firstAudioOutput(const CaptureStream& capture) {
    for (const auto& slot : capture.outputs) {
        if (slot.type == StreamOutputType::audio) return &slot;
    }
    return nullptr;
}

void finishStart(CaptureStream& capture, std::optional<CaptureError> error) {
    clearDeadline(audioServerLink(), capture.deadline);
    // `pending` is emptied before the call because the completion may call stopCapture, which
    // stores a completion of its own there; emptying it afterwards would lose that one.
    auto completion = std::exchange(capture.pending, nullptr);
    if (completion) completion(std::move(error));
}

// The stop's answer goes through the output's queue, behind every buffer delivered before it.
void finishStop(CaptureStream& capture, std::optional<CaptureError> error) {
    clearDeadline(audioServerLink(), capture.deadline);
    auto completion = std::exchange(capture.pending, nullptr);
    if (!completion) return;
    if (const OutputSlot* slot = firstAudioOutput(capture)) {
        post(*slot->queue, [completion = std::move(completion), error = std::move(error)]() mutable {
            completion(std::move(error));
        });
    } else {
        // Without an audio output deliver has posted nothing, so there is no buffer to wait
        // behind.
        completion(std::move(error));
    }
}

CaptureError streamError(pa_stream* stream) {
    return contextError(pa_stream_get_context(stream));
}

// The phase and the stream's state together decide who is told: the start's completion, the
// delegate for a running stream that ends unasked, or the stop's completion. The phase changes
// before any of them is called, so a stopCapture made from the start's completion already sees
// running and is accepted.
void onStreamState(pa_stream* stream, void* userdata) {
    auto& capture = *static_cast<CaptureStream*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    const bool ended = state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
    if (capture.phase == CapturePhase::starting && state == PA_STREAM_READY) {
        capture.phase = CapturePhase::running;
        finishStart(capture, std::nullopt);
    } else if (capture.phase == CapturePhase::starting && ended) {
        capture.phase = CapturePhase::ended;
        finishStart(capture, streamError(stream));
    } else if (capture.phase == CapturePhase::running && ended) {
        capture.phase = CapturePhase::ended;
        if (capture.delegate) capture.delegate->didStopWithError(streamError(stream));
    } else if (capture.phase == CapturePhase::stopping && ended) {
        capture.phase = CapturePhase::ended;
        std::optional<CaptureError> error;
        // TERMINATED is the normal answer to the disconnect in stopCapture, so a stop carries an
        // error just for FAILED.
        if (state == PA_STREAM_FAILED) error = streamError(stream);
        finishStop(capture, std::move(error));
    }
}

void deliver(CaptureStream& capture, const std::byte* data, std::size_t size) {
    const auto channels = static_cast<std::size_t>(capture.configuration.channelCount);
    // Rounds down to whole frames: in stereo a frame is 8 bytes, so 3840 bytes give 480 frames and
    // 3845 bytes give the same 480.
    const std::size_t frames = size / (channels * sizeof(float));
    if (frames == 0) return;
    const std::size_t bytes = frames * channels * sizeof(float);
    // At 48000 Hz in stereo the limit is 10 * 48000 * 2 * 4 = 3840000 bytes, which is 1000
    // fragments of 10 ms.
    const std::size_t limit = maxQueuedSeconds * static_cast<std::size_t>(capture.configuration.sampleRate) *
                              channels * sizeof(float);
    std::optional<SampleBuffer> buffer;
    for (const auto& slot : capture.outputs) {
        if (slot.type != StreamOutputType::audio) continue;
        // The count is shared by the outputs, so a fragment queued for two of them counts twice.
        // An output skipped here misses this fragment while the stream goes on.
        if (capture.queuedBytes->load() + bytes > limit) continue;
        // Built for the first output that takes the fragment and reused for the others; when the
        // limit skips them all, the work is saved.
        if (!buffer) buffer = makePlanarSampleBuffer(data, frames, channels);
        *capture.queuedBytes += bytes;
        // The task holds the output, the sample and the counter by value and does not refer to the
        // capture, which may be gone when it runs. Its bytes are given back after the output has
        // handled the buffer.
        post(*slot.queue, [output = slot.output, sample = *buffer, queued = capture.queuedBytes, bytes] {
            output->didOutputSampleBuffer(sample, StreamOutputType::audio);
            *queued -= bytes;
        });
    }
}

void onStreamRead(pa_stream* stream, std::size_t, void* userdata) {
    auto& capture = *static_cast<CaptureStream*>(userdata);
    // One callback may stand for several fragments, so the loop reads until a peek reports size 0,
    // which means the buffer is empty and there is nothing to drop.
    for (;;) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (pa_stream_peek(stream, &data, &size) < 0 || size == 0) return;
        // Null data with a size is a hole in the recording: delivered as buffers without data.
        if (capture.phase == CapturePhase::running || capture.phase == CapturePhase::stopping) {
            deliver(capture, static_cast<const std::byte*>(data), size);
        }
        // Dropped in the other phases too: without this the next peek would return the same
        // fragment and the loop would not end.
        pa_stream_drop(stream);
    }
}

void onStreamDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto& capture = *static_cast<CaptureStream*>(userdata);
    // Marked ended before the completion runs, so a stream that timed out accepts neither a stop
    // nor another start. The old phase tells which of the two was waiting.
    const CapturePhase phase = std::exchange(capture.phase, CapturePhase::ended);
    releaseServerStream(capture);
    if (phase == CapturePhase::starting) finishStart(capture, errorOf(PA_ERR_TIMEOUT));
    if (phase == CapturePhase::stopping) finishStop(capture, errorOf(PA_ERR_TIMEOUT));
}

// An empty result means that the request went out, not that recording has begun: onStreamState
// reports that later. The connection must already be ready from an earlier listing.
std::optional<CaptureError> connectRecording(CaptureStream& capture, AudioServerLink& link) {
    if (!link.context || pa_context_get_state(link.context) != PA_CONTEXT_READY) {
        return errorOf(PA_ERR_CONNECTIONTERMINATED);
    }
    const StreamConfiguration& configuration = capture.configuration;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(configuration.sampleRate),
                              static_cast<std::uint8_t>(configuration.channelCount)};
    // The configured numbers are checked, not just the narrowed ones: 258 channels cast to eight
    // bits would become 2 and pass pa_sample_spec_valid.
    if (configuration.sampleRate <= 0 || configuration.channelCount <= 0 ||
        configuration.channelCount > static_cast<int>(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&spec)) {
        return errorOf(PA_ERR_INVALID);
    }
    pa_channel_map map;
    // The extending variant assigns AUX positions where the default mapping has no layout for this
    // many channels, so an unusual count still gets a map.
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    capture.stream = pa_stream_new(link.context, "system audio", &spec, &map);
    if (!capture.stream) return contextError(link.context);
    pa_stream_set_state_callback(capture.stream, onStreamState, &capture);
    pa_stream_set_read_callback(capture.stream, onStreamRead, &capture);
    // libpulse reads all bits set as the server's default. The last field, fragsize, is the one
    // that shapes a recording's fragments.
    const std::uint32_t any = static_cast<std::uint32_t>(-1);
    const pa_buffer_attr attributes{any, any, any, any,
                                    fragmentBytes(configuration.sampleRate, configuration.channelCount)};
    // Short fragments keep the first bytes close to the start. A stream that lost its device must
    // fail rather than be moved to another source, which could be a microphone.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(capture.stream, capture.filter.display.monitorSourceName.c_str(), &attributes,
                                 flags) < 0) {
        // Read before the release, whose libpulse calls could set another error on the context.
        CaptureError error = contextError(link.context);
        releaseServerStream(capture);
        return error;
    }
    return std::nullopt;
}

}  // namespace

CaptureStream::~CaptureStream() {
    AudioServerLink& link = audioServerLink();
    // With the lock held no callback is running on the loop's thread, and after the two releases
    // below none can reach this object any more.
    const LoopLock lock{link.loop};
    releaseServerStream(*this);
    clearDeadline(link, deadline);
}

// The completion may run before this function returns, when there is no loop, a listing is under
// way or a query cannot be sent; otherwise it runs later on the loop's thread.
void getShareableContent(std::function<void(CaptureResult<ShareableContent>)> completion) {
    AudioServerLink& link = audioServerLink();
    if (!link.loop) {
        completion(std::unexpected(errorOf(PA_ERR_INTERNAL)));
        return;
    }
    const LoopLock lock{link.loop};
    if (link.contentRequest) {
        completion(std::unexpected(errorOf(PA_ERR_BUSY)));
        return;
    }
    link.contentRequest.emplace();
    link.contentRequest->completion = std::move(completion);
    // A ready connection is reused; in any other state connect replaces it with a new one.
    if (link.context && pa_context_get_state(link.context) == PA_CONTEXT_READY) {
        listDisplays(link);
    } else {
        connect(link);
    }
}

std::shared_ptr<CaptureStream> makeCaptureStream(ContentFilter filter, StreamConfiguration configuration,
                                                 std::shared_ptr<StreamDelegate> delegate) {
    return std::make_shared<CaptureStream>(std::move(filter), configuration, std::move(delegate));
}

std::optional<CaptureError> addStreamOutput(CaptureStream& stream, std::shared_ptr<StreamOutput> output,
                                            StreamOutputType type, std::shared_ptr<SerialQueue> queue) {
    const LoopLock lock{audioServerLink().loop};
    if (!output || !queue) return errorOf(PA_ERR_INVALID);
    // Outputs are fixed once the stream has left idle, so the callbacks can walk the list without
    // it changing under them.
    if (stream.phase != CapturePhase::idle) return errorOf(PA_ERR_BADSTATE);
    if (type == StreamOutputType::audio && !stream.configuration.capturesAudio) return errorOf(PA_ERR_NOTSUPPORTED);
    stream.outputs.push_back(OutputSlot{std::move(output), type, std::move(queue)});
    return std::nullopt;
}

void startCapture(CaptureStream& stream, CaptureCompletion completion) {
    AudioServerLink& link = audioServerLink();
    const LoopLock lock{link.loop};
    if (stream.phase != CapturePhase::idle || !link.loop) {
        completion(errorOf(PA_ERR_BADSTATE));
        return;
    }
    if (auto error = connectRecording(stream, link)) {
        // A failed attempt uses the stream up; another try needs a new CaptureStream.
        stream.phase = CapturePhase::ended;
        completion(std::move(error));
        return;
    }
    // Set after connecting, but still under the lock, so the loop's thread cannot report READY
    // before the phase, the completion and the timer are in place.
    stream.phase = CapturePhase::starting;
    stream.pending = std::move(completion);
    stream.deadline = armDeadline(link, startTimeout, onStreamDeadline, &stream);
}

// Accepts a running stream only; one that is still starting or has already ended is answered with
// PA_ERR_BADSTATE.
void stopCapture(CaptureStream& stream, CaptureCompletion completion) {
    AudioServerLink& link = audioServerLink();
    const LoopLock lock{link.loop};
    if (stream.phase != CapturePhase::running) {
        completion(errorOf(PA_ERR_BADSTATE));
        return;
    }
    // Must precede the disconnect: onStreamState would report an end during running to the
    // delegate instead of to this completion.
    stream.phase = CapturePhase::stopping;
    stream.pending = std::move(completion);
    stream.deadline = armDeadline(link, stopTimeout, onStreamDeadline, &stream);
    // The disconnect just sends the request, and the stop is answered when the state changes. If
    // it cannot be sent, no such change will follow, so the answer is given here.
    if (pa_stream_disconnect(stream.stream) < 0) {
        stream.phase = CapturePhase::ended;
        finishStop(stream, streamError(stream.stream));
    }
}

std::vector<CaptureDisplay> defaultDisplayFirst(std::vector<CaptureDisplay> displays,
                                                const std::string& defaultSinkName) {
    const auto found = std::find_if(displays.begin(), displays.end(),
                                    [&](const CaptureDisplay& display) { return display.sinkName == defaultSinkName; });
    // Rotating the part up to the default by one place keeps the others in order: for a, b, c with
    // default c the result is c, a, b. A default that is not in the list leaves the order as it
    // was.
    if (found != displays.end()) std::rotate(displays.begin(), found, found + 1);
    return displays;
}

std::uint32_t fragmentBytes(int sampleRate, int channelCount) {
    // Rounds down to whole frames before the channels are multiplied in: 11025 Hz gives 110
    // frames, not 110.25. The product is taken in 64 bits, as 500000 Hz * 10000 microseconds is
    // already more than 32 bits hold.
    const auto frames = static_cast<std::uint64_t>(sampleRate) * fragmentDuration / PA_USEC_PER_SEC;
    return static_cast<std::uint32_t>(frames * static_cast<std::uint64_t>(channelCount) * sizeof(float));
}
