#pragma once
// Following the default output: soundtap records the monitor of whichever output is the default,
// and moves, in the same run, when the default changes or its device goes away.

#include "soundtap/capture-start.h"

// Subscribes to changes of the server (whose default output is one of its settings) and of
// outputs coming and going. False when the server refused.
[[nodiscard]] bool watchDefaultOutput(CaptureHolder& holder);

// Asks the server for its default output; the answer opens a stream on that output's monitor
// unless the capture records it already or is on its way there.
void followDefaultOutput(CaptureHolder& holder);

// `next` has its first fragment: what `current` still holds goes out, then `next` takes its place.
// Until then `current` goes on: a monitor can take a second or two to deliver after a player moved
// onto its output, and the old one keeps the output's time meanwhile.
void promoteNext(CaptureHolder& holder);

// A stream failed on its own (its device went away, or the server refused it). The capture waits
// for another default output; if none can be recorded within the deadline, the run ends.
void onStreamLost(CaptureHolder& holder, pa_stream* stream, int errorCode);

// Disconnects and frees the stream, its callbacks silenced first; what it held is dropped.
void releaseStream(CaptureStream& capture);
