/*
 * Opens a connection to the audio server under a time limit and turns libpulse error codes into
 * CaptureError values. openConnection hands the context and its timer to the caller, who later
 * moves the timer with rearmDeadline or frees it with clearDeadline.
 */
#include "soundtap/audio-server-connection.h"

CaptureError errorOf(int code) {
    return CaptureError{pa_strerror(code)};
}

CaptureError contextError(pa_context* context) {
    return errorOf(context ? pa_context_errno(context) : PA_ERR_INTERNAL);
}

bool openConnection(pa_mainloop_api* api, pa_context_notify_cb_t onState, pa_time_event_cb_t onTimeout,
                    void* userdata, pa_context*& context, pa_time_event*& deadline) {
    context = pa_context_new(api, "soundtap");
    if (!context) return false;
    pa_context_set_state_callback(context, onState, userdata);
    deadline = pa_context_rttime_new(context, pa_rtclock_now() + connectTimeout, onTimeout, userdata);
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);  // a failure shows as FAILED
    return true;
}

void clearDeadline(pa_mainloop_api* api, pa_time_event*& deadline) {
    // A null timer is accepted, and clearing the pointer afterwards makes a second call harmless.
    if (deadline) api->time_free(deadline);
    deadline = nullptr;
}

void rearmDeadline(pa_context* context, pa_time_event* deadline, pa_usec_t after) {
    if (deadline) pa_context_rttime_restart(context, deadline, pa_rtclock_now() + after);
}
