#pragma once
// One connection to the audio server, as both the device listing and the capture stream open it.

#include <pulse/pulseaudio.h>

#include "soundtap/capture-service.h"

CaptureError errorOf(int code);
CaptureError contextError(pa_context* context);

// Connects without ever starting a server of our own (the user's session owns it), giving up
// after `connectTimeout` through `onTimeout`. Stores the connection before connecting, since a
// refusal is reported at once, through `onState`. False only when no connection could be made.
bool openConnection(pa_mainloop_api* api, pa_context_notify_cb_t onState, pa_time_event_cb_t onTimeout,
                    void* userdata, pa_context*& context, pa_time_event*& deadline);

void clearDeadline(pa_mainloop_api* api, pa_time_event*& deadline);
void rearmDeadline(pa_context* context, pa_time_event* deadline, pa_usec_t after);

inline constexpr pa_usec_t connectTimeout = 5 * PA_USEC_PER_SEC;
