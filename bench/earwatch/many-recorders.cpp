// Opens N recording streams on one PulseAudio connection (the server accepts only 64 clients, so
// a hundred recorders cannot be a hundred processes), prints "ready" once all of them record, and
// keeps them until its standard input ends. Usage: earwatch-many-recorders COUNT SOURCE

#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// Shared by the callbacks through their userdata pointer. It lives in main's frame, which outlasts
// the main loop that calls them.
struct Recorders {
    pa_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    const char* source = nullptr;
    int wanted = 0;
    int ready = 0;
    std::vector<pa_stream*> streams;
};

// The sound is thrown away, but it has to be taken out or it would pile up in the stream's buffer.
// A length of 0 means the buffer is empty, and then there is nothing that may be dropped.
void dropData(pa_stream* stream, size_t, void*) {
    const void* data = nullptr;
    size_t length = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &length) == 0 && length > 0) {
        pa_stream_drop(stream);
    }
}

void onStreamState(pa_stream* stream, void* userdata) {
    auto& recorders = *static_cast<Recorders*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // The counter moves only when a stream becomes ready, so with 3 wanted the line is printed
    // once, at the third.
    if (state == PA_STREAM_READY && ++recorders.ready == recorders.wanted) {
        std::printf("ready\n");
        // Standard output to a pipe is buffered, so without the flush a parent waiting for this
        // line would not see it.
        std::fflush(stdout);
    } else if (state == PA_STREAM_FAILED) {
        // One failed stream ends the whole program with status 1, since the promised count can no
        // longer be reached.
        pa_mainloop_quit(recorders.mainloop, 1);
    }
}

void openStreams(Recorders& recorders) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, 48000, 2};  // the null sink's own format: no resampling
    pa_buffer_attr attributes{};
    // The largest value stands for the longest buffer the server allows.
    attributes.maxlength = static_cast<uint32_t>(-1);
    // 48000 frames × 2 channels × 2 bytes = 192,000 bytes, one second of sound.
    attributes.fragsize = static_cast<uint32_t>(pa_bytes_per_second(&format));  // one wake-up a second
    for (int i = 0; i < recorders.wanted; ++i) {
        pa_stream* stream = pa_stream_new(recorders.context, "recorder", &format, nullptr);
        pa_stream_set_state_callback(stream, onStreamState, &recorders);
        pa_stream_set_read_callback(stream, dropData, nullptr);
        pa_stream_connect_record(stream, recorders.source, &attributes, PA_STREAM_ADJUST_LATENCY);
        recorders.streams.push_back(stream);
    }
}

void onContextState(pa_context* context, void* userdata) {
    auto& recorders = *static_cast<Recorders*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        // With no streams wanted, onStreamState is never called, so the line has to be printed
        // here.
        if (recorders.wanted == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
        // Streams can be connected only on a context that is ready, so they are opened here and
        // not in main.
        openStreams(recorders);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        pa_mainloop_quit(recorders.mainloop, 1);
    }
}

void onInput(pa_mainloop_api* api, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
    char buffer[256];
    // What arrives is ignored. 0 is the end of input and a negative result an error, and both end
    // the loop with status 0.
    if (::read(fd, buffer, sizeof buffer) <= 0) api->quit(api, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s COUNT SOURCE\n", argv[0]);
        return 2;
    }
    Recorders recorders;
    recorders.wanted = std::atoi(argv[1]);
    recorders.source = argv[2];
    recorders.mainloop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(recorders.mainloop);
    // Watched before the connection is made, so that closing the input also ends a program that is
    // still connecting.
    api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, onInput, nullptr);
    recorders.context = pa_context_new(api, "earwatch-many-recorders");
    pa_context_set_state_callback(recorders.context, onContextState, &recorders);
    // Without autospawn a missing server is an error that reaches onContextState, instead of a new
    // server being started.
    pa_context_connect(recorders.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    int status = 0;
    pa_mainloop_run(recorders.mainloop, &status);
    return status;
}
