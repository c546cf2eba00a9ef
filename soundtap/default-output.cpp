/*
 * Turns libpulse's asynchronous sink lookup and change events into calls of the watch's answer
 * callback. A lookup starts on request or from a server event, and its reply comes later through
 * the main loop, so a true return means only that the question was sent. One change of outputs can
 * start several lookups, so the receiver must cope with the same answer twice.
 */
#include "soundtap/default-output.h"

namespace {

void onDefaultSink(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto& watch = *static_cast<DefaultOutputWatch*>(userdata);
    // The end marker also carries a null info, so it has to be ruled out before the null check, or
    // a successful lookup would be followed by an error answer.
    if (eol > 0) return;  // the end of a list whose one entry came before
    if (!info)
        return watch.answer(std::unexpected(eol < 0 ? pa_context_errno(context) : PA_ERR_NOENTITY), watch.userdata);
    if (!info->monitor_source_name) return;
    watch.answer(DefaultOutput{info->name, info->monitor_source_name}, watch.userdata);
}

void onServerEvent(pa_context* context, pa_subscription_event_type_t event, std::uint32_t, void* userdata) {
    auto& watch = *static_cast<DefaultOutputWatch*>(userdata);
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // The server's change events carry its default output; an output that comes or goes may
    // become the default without one on some servers.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK && type != PA_SUBSCRIPTION_EVENT_CHANGE)) {
        if (!askDefaultOutput(watch)) watch.answer(std::unexpected(pa_context_errno(context)), watch.userdata);
    }
}

}  // namespace

bool watchDefaultOutput(DefaultOutputWatch& watch) {
    pa_context_set_subscribe_callback(watch.context, onServerEvent, &watch);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK);
    pa_operation* subscribing = pa_context_subscribe(watch.context, mask, nullptr, nullptr);
    if (!subscribing) return false;
    // Gives up only this reference; the request itself goes on.
    pa_operation_unref(subscribing);
    return true;
}

bool askDefaultOutput(DefaultOutputWatch& watch) {
    pa_operation* lookup = pa_context_get_sink_info_by_name(watch.context, "@DEFAULT_SINK@", onDefaultSink, &watch);
    if (!lookup) return false;
    pa_operation_unref(lookup);
    return true;
}

void stopWatchingDefaultOutput(DefaultOutputWatch& watch) {
    // The context is still null when the run ended before the connection was ready. A lookup
    // already sent is not cancelled here.
    if (watch.context) pa_context_set_subscribe_callback(watch.context, nullptr, nullptr);
}
