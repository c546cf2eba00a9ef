// A process that records one source on several streams, for earwatch's end-to-end tests: it opens
// one record stream, then one more for each line on standard input, and says how many it has open
// ("1", "2", ...) on standard output once each is recording. It ends when standard input does.
//
// Usage: multi-stream-recorder SOURCE

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <pulse/error.h>
#include <pulse/simple.h>

namespace {

struct SimpleStreamFree {
    void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};
using SimpleStream = std::unique_ptr<pa_simple, SimpleStreamFree>;

// A record stream on the source; null, and the cause on standard error, when it could not open.
SimpleStream openRecording(const char* source) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, 48000, 2};
    int error = 0;
    SimpleStream stream{pa_simple_new(nullptr, "multi-stream-recorder", PA_STREAM_RECORD, source, "record", &format,
                                      nullptr, nullptr, &error)};
    if (!stream) std::fprintf(stderr, "multi-stream-recorder: %s\n", pa_strerror(error));
    return stream;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: multi-stream-recorder SOURCE\n");
        return 2;
    }
    // What the streams record piles up in the server and is dropped there: nobody reads it.
    std::vector<SimpleStream> streams;
    std::string line;
    do {
        SimpleStream stream = openRecording(argv[1]);
        if (!stream) return 1;
        streams.push_back(std::move(stream));
        std::cout << streams.size() << std::endl;
    } while (std::getline(std::cin, line));
    return 0;
}
