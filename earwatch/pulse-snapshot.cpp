/*
 * Reads streams, clients and sources from the audio server by driving libpulse's main loop by hand
 * on the calling thread. readRecordingSnapshot first makes sure the link has a ready connection,
 * then issues three list requests whose callbacks fill one ListCollection on its stack, and
 * iterates the loop until all three have ended, the connection fails or the deadline passes.
 * Callbacks run only while the loop is dispatched, so the collection needs no lock. Either all
 * three lists arrive in full or the reading is dropped together with the connection.
 */
#include "earwatch/pulse-snapshot.h"

#include <pulse/pulseaudio.h>

#include "common/utf8-text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each list starts as pending and leaves that phase once, when its callback gets a nonzero eol.
enum class ListPhase { pending, done, failed };

// The three lists of one reading, streams, clients and sources, asked for at once.
struct ListCollection {
    RecordingSnapshot snapshot;
    ListPhase streams = ListPhase::pending;
    ListPhase clients = ListPhase::pending;
    ListPhase sources = ListPhase::pending;

    // Says that there is nothing left to wait for, which includes failure. If the clients fail and
    // the other two lists are done, answered() is true but complete() is false.
    bool answered() const {
        return streams != ListPhase::pending && clients != ListPhase::pending && sources != ListPhase::pending;
    }
    bool complete() const {
        return streams == ListPhase::done && clients == ListPhase::done && sources == ListPhase::done;
    }
};

// Dropping the reference does not stop a running operation, which is why cancelRunning exists
// beside this deleter.
struct OperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using OwnedOperation = std::unique_ptr<pa_operation, OperationUnref>;

// The callback must never see the collection again once the reading is given up.
void cancelRunning(const OwnedOperation& operation) {
    // The pointer is null when libpulse refused the request, and an operation that has ended will
    // not call back again, so neither needs cancelling.
    if (operation && pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation.get());
    }
}

[[nodiscard]] std::optional<std::string> textProperty(const pa_proplist* properties, const char* key) {
    // The returned pointer belongs to the property list, which lives only as long as the callback
    // that delivered it; the result must be an owned string.
    const char* value = pa_proplist_gets(properties, key);
    if (value == nullptr) return std::nullopt;
    return validUtf8(value);  // other processes write these; keep what we pass on well-formed
}

ProcessProperties processProperties(const pa_proplist* properties) {
    return ProcessProperties{
        .processId = textProperty(properties, PA_PROP_APPLICATION_PROCESS_ID),
        .applicationId = textProperty(properties, PA_PROP_APPLICATION_ID),
        .processBinary = textProperty(properties, PA_PROP_APPLICATION_PROCESS_BINARY),
    };
}

// sourceKind stays absent here because the sources come through a callback of their own and may
// not have arrived yet.
RecordingStream recordingStream(const pa_source_output_info& info) {
    return RecordingStream{
        .index = info.index,
        .client = info.client,
        .source = info.source,
        .corked = info.corked != 0,
        .properties = processProperties(info.proplist),
        .sourceKind = std::nullopt,
    };
}

// Called once per stream with eol 0, then once more with eol positive at the end of the list or
// negative on an error. The info is valid only during the call, so its contents are copied.
void collectStream(pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
    auto& collection = *static_cast<ListCollection*>(userdata);
    if (eol != 0) {
        collection.streams = eol < 0 ? ListPhase::failed : ListPhase::done;
    } else if (info != nullptr) {
        collection.snapshot.streams.push_back(recordingStream(*info));
    }
}

void collectClient(pa_context*, const pa_client_info* info, int eol, void* userdata) {
    auto& collection = *static_cast<ListCollection*>(userdata);
    if (eol != 0) {
        collection.clients = eol < 0 ? ListPhase::failed : ListPhase::done;
    } else if (info != nullptr) {
        collection.snapshot.clients.push_back(RecordingClient{info->index, processProperties(info->proplist)});
    }
}

// PipeWire's pulse server fills in `monitor_of_sink` for a sink's monitor as PulseAudio does.
void collectSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto& collection = *static_cast<ListCollection*>(userdata);
    if (eol != 0) {
        collection.sources = eol < 0 ? ListPhase::failed : ListPhase::done;
    } else if (info != nullptr) {
        // A source that monitors no sink carries the invalid index and counts as an input.
        const SourceKind kind = info->monitor_of_sink == PA_INVALID_INDEX ? SourceKind::input : SourceKind::monitor;
        collection.snapshot.sources.push_back(RecordingSource{info->index, kind});
    }
}

// "Good" also covers a connection still being set up, so callers that need to send requests must
// check for PA_CONTEXT_READY as well.
[[nodiscard]] bool contextIsGood(pa_context* context) {
    return context != nullptr && PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
}

// Runs the main loop until `finished` says so; false when the deadline passes first.
template <class Finished>
[[nodiscard]] bool iterateUntil(pa_mainloop* mainloop, Clock::time_point deadline, Finished finished) {
    // The condition is tested before the clock, so an answer handled by the last dispatch counts
    // even if the deadline has passed meanwhile.
    while (!finished()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        // The remaining time is worked out anew in each round, so a stream of events cannot
        // stretch the deadline. Zero or less must stop here: libpulse takes a negative timeout as
        // a wait without limit.
        if (left.count() <= 0) return false;
        if (pa_mainloop_prepare(mainloop, static_cast<int>(left.count())) < 0) return false;
        if (pa_mainloop_poll(mainloop) < 0) return false;
        if (pa_mainloop_dispatch(mainloop) < 0) return false;
    }
    return true;
}

// Handles whatever arrived since the last read, such as the server having gone away.
void dispatchPending(pa_mainloop* mainloop) {
    // A timeout of 0 makes the poll return at once. Errors are not reported, since the caller
    // checks the connection state next.
    if (pa_mainloop_prepare(mainloop, 0) < 0) return;
    if (pa_mainloop_poll(mainloop) < 0) return;
    pa_mainloop_dispatch(mainloop);
}

[[nodiscard]] bool connect(PulseLink& link, Clock::time_point deadline) {
    pa_context* context = pa_context_new(pa_mainloop_get_api(link.mainloop.get()), "earwatch");
    if (context == nullptr) return false;
    // The link owns the context from here on, so the early returns below need no cleanup;
    // ensureConnected releases it on failure.
    link.context.reset(context);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    // The wait also ends when the connection fails, so a refusal does not use up the whole budget.
    // Hence the separate check for READY afterwards.
    const bool settled = iterateUntil(link.mainloop.get(), deadline, [context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    return settled && pa_context_get_state(context) == PA_CONTEXT_READY;
}

[[nodiscard]] bool ensureConnected(PulseLink& link, Clock::time_point deadline) {
    if (!link.mainloop) {
        link.mainloop.reset(pa_mainloop_new());
        if (!link.mainloop) return false;
    }
    // Must come before the state check: the context learns that the server has gone only when the
    // loop runs, and would otherwise still claim to be ready.
    dispatchPending(link.mainloop.get());
    if (contextIsGood(link.context.get()) && pa_context_get_state(link.context.get()) == PA_CONTEXT_READY) {
        return true;
    }
    link.context.reset();
    if (connect(link, deadline)) return true;
    link.context.reset();
    return false;
}

}  // namespace

void PulseMainloopFree::operator()(pa_mainloop* mainloop) const { pa_mainloop_free(mainloop); }

void PulseContextRelease::operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
}

std::optional<RecordingSnapshot> readRecordingSnapshot(PulseLink& link, std::chrono::milliseconds budget) {
    // One deadline covers connecting and listing: if connecting takes 200 ms of a 250 ms budget,
    // 50 ms remain for the lists.
    const Clock::time_point deadline = Clock::now() + budget;
    if (!ensureConnected(link, deadline)) return std::nullopt;

    pa_context* context = link.context.get();
    // The callbacks hold this object's address, so no operation may still be running when the
    // function returns.
    ListCollection collection;
    const OwnedOperation streams(pa_context_get_source_output_info_list(context, collectStream, &collection));
    const OwnedOperation clients(pa_context_get_client_info_list(context, collectClient, &collection));
    const OwnedOperation sources(pa_context_get_source_info_list(context, collectSource, &collection));
    const bool answered = streams && clients && sources && iterateUntil(link.mainloop.get(), deadline, [&] {
                              return collection.answered() || !contextIsGood(context);
                          });
    // Catches a refused request, a passed deadline, a failed list and a lost connection alike;
    // lists that did arrive are discarded too.
    if (!answered || !collection.complete()) {
        // A server that did not answer gets a fresh connection next time.
        cancelRunning(streams);
        cancelRunning(clients);
        cancelRunning(sources);
        link.context.reset();
        return std::nullopt;
    }
    // The explicit move is needed because a member of a local object would otherwise be copied on
    // return.
    return std::move(collection.snapshot);
}
