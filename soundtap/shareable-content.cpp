// Listing the output devices, over a connection of its own that lives on the service's queue.

#include <algorithm>

#include "soundtap/audio-server-connection.h"
#include "soundtap/capture-service.h"

namespace {

// State of one listing from start to completion. It gathers the default sink's name first and then
// the sinks, while operation holds the server query now awaited, or null.
struct ContentRequest {
    std::function<void(CaptureResult<ShareableContent>)> completion;
    pa_time_event* deadline = nullptr;
    pa_operation* operation = nullptr;
    std::string defaultSinkName;
    std::vector<CaptureDisplay> displays;
};

// The connection used for listing. Touched only on `queue`.
struct AudioServerLink {
    std::shared_ptr<SerialQueue> queue;
    pa_context* context = nullptr;
    std::optional<ContentRequest> request;  // one listing at a time
};

// Built on the first call and never deleted, so callbacks and posted tasks may keep plain
// references to it, and no destructor joins its thread at exit.
AudioServerLink& audioServerLink() {
    static AudioServerLink* const link = new AudioServerLink{makeSerialQueue("ru.quelt.audio-server"), nullptr, {}};
    return *link;
}

// The single end of a listing, for success, error and timeout alike. The request is moved out and
// cleared first, so a callback arriving later finds none and returns, and the completion is called
// at most once.
void finishContent(AudioServerLink& link, CaptureResult<ShareableContent> result) {
    if (!link.request) return;
    ContentRequest request = std::move(*link.request);
    link.request.reset();
    clearDeadline(queueLoopApi(*link.queue), request.deadline);
    if (request.operation) {
        // After a timeout the answer may still be on its way; cancelling keeps its callback from
        // being called.
        pa_operation_cancel(request.operation);
        pa_operation_unref(request.operation);
    }
    // A failed listing gives up a connection that is not ready. The disconnect can call
    // onLinkState, which returns at once because the request is already cleared. A ready
    // connection is kept for the next listing.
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

// Called once for each sink with eol 0, then once more with a positive eol at the end of the list,
// or with a negative one on failure.
void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto& link = *static_cast<AudioServerLink*>(userdata);
    if (!link.request) return;
    ContentRequest& request = *link.request;
    if (eol < 0) {
        settleOperation(request);
        finishContent(link, std::unexpected(contextError(context)));
    } else if (eol > 0) {
        // Releasing the operation and clearing the field keeps finishContent from cancelling a
        // query that has just ended.
        settleOperation(request);
        auto displays = defaultDisplayFirst(std::move(request.displays), request.defaultSinkName);
        finishContent(link, ShareableContent{std::move(displays)});
    } else if (info && info->name && info->monitor_source_name) {
        request.displays.push_back(CaptureDisplay{info->name, info->monitor_source_name});
    }
}

void onServerInfo(pa_context* context, const pa_server_info* info, void* userdata) {
    auto& link = *static_cast<AudioServerLink*>(userdata);
    if (!link.request) return;
    ContentRequest& request = *link.request;
    // Must come before the field is overwritten with the sink query below, or this reference would
    // be lost.
    settleOperation(request);
    if (!info) {
        finishContent(link, std::unexpected(contextError(context)));
        return;
    }
    request.defaultSinkName = info->default_sink_name ? info->default_sink_name : "";
    // Second step of the listing: the sinks are asked for only once the default's name is known,
    // as the final ordering needs it.
    request.operation = pa_context_get_sink_info_list(context, onSinkInfo, &link);
    if (!request.operation) finishContent(link, std::unexpected(contextError(context)));
}

void listDisplays(AudioServerLink& link) {
    link.request->operation = pa_context_get_server_info(link.context, onServerInfo, &link);
    if (!link.request->operation) finishContent(link, std::unexpected(contextError(link.context)));
}

void onLinkState(pa_context* context, void* userdata) {
    auto& link = *static_cast<AudioServerLink*>(userdata);
    // A connection lost between listings is ignored here; beginListing notices it by checking the
    // state.
    if (!link.request) return;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        listDisplays(link);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        finishContent(link, std::unexpected(contextError(context)));
        break;
    // The stages on the way to a ready connection need no action, as the deadline bounds them.
    default:
        break;
    }
}

void onListingTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    finishContent(*static_cast<AudioServerLink*>(userdata), std::unexpected(errorOf(PA_ERR_TIMEOUT)));
}

// Starts a listing on the queue, over the connection kept from an earlier one if it is still
// ready, otherwise over a new one. In the second case onLinkState sends the first query once the
// connection is ready.
void beginListing(AudioServerLink& link, std::function<void(CaptureResult<ShareableContent>)> completion) {
    // A second caller gets a busy error at once, and the listing under way is left alone.
    if (link.request) {
        completion(std::unexpected(errorOf(PA_ERR_BUSY)));
        return;
    }
    link.request.emplace();
    link.request->completion = std::move(completion);
    if (link.context && pa_context_get_state(link.context) == PA_CONTEXT_READY) {
        // An open connection still needs a deadline, since the server may stop answering.
        link.request->deadline = pa_context_rttime_new(link.context, pa_rtclock_now() + connectTimeout,
                                                       onListingTimeout, &link);
        listDisplays(link);
        return;
    }
    if (link.context) {
        // The new request is already in place, so the old context's callback must go first;
        // otherwise its termination would be reported as the failure of this listing.
        pa_context_set_state_callback(link.context, nullptr, nullptr);
        pa_context_disconnect(link.context);
        pa_context_unref(link.context);
    }
    if (!openConnection(queueLoopApi(*link.queue), onLinkState, onListingTimeout, &link, link.context,
                        link.request->deadline)) {
        finishContent(link, std::unexpected(errorOf(PA_ERR_INTERNAL)));
    }
}

}  // namespace

// Returns at once. The completion is called later on the link's queue, so it must not block there
// or assume the caller's thread.
void getShareableContent(std::function<void(CaptureResult<ShareableContent>)> completion) {
    AudioServerLink& link = audioServerLink();
    post(*link.queue, [&link, completion = std::move(completion)]() mutable {
        beginListing(link, std::move(completion));
    });
}

std::vector<CaptureDisplay> defaultDisplayFirst(std::vector<CaptureDisplay> displays,
                                                const std::string& defaultSinkName) {
    const auto found = std::find_if(displays.begin(), displays.end(),
                                    [&](const CaptureDisplay& display) { return display.sinkName == defaultSinkName; });
    // Rotating moves one element to the front and keeps the order of the others: a, b, c with
    // default c becomes c, a, b. A default that is not in the list leaves the order unchanged.
    if (found != displays.end()) std::rotate(displays.begin(), found, found + 1);
    return displays;
}
