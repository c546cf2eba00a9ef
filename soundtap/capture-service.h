#pragma once
// The screen and audio capture service, as this machine provides it: the audio server's output
// devices stand for displays, and a capture records the device's monitor as planar float buffers.
// Every operation that completes later calls its completion exactly once, on a thread of the
// service's choosing. A started stream runs its connection on the queue of its first audio output:
// that output's callbacks, the start and stop answers and the delegate's call all come from there,
// so the stop's answer follows every buffer delivered before it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "soundtap/sample-buffer.h"
#include "soundtap/serial-queue.h"

struct CaptureError {
    std::string description;  // the audio server's own wording
};

template <class T>
using CaptureResult = std::expected<T, CaptureError>;
using CaptureCompletion = std::function<void(std::optional<CaptureError>)>;

struct CaptureDisplay {
    std::string sinkName;
    std::string monitorSourceName;
};

struct ShareableContent {
    std::vector<CaptureDisplay> displays;  // the default output device first
};

struct ContentFilter {
    CaptureDisplay display;
    std::vector<std::string> excludedApplications;
    std::vector<std::string> exceptingWindows;
};

struct FrameInterval {
    std::int64_t value = 0;
    std::int32_t timescale = 1;
};

// Video fields are kept for the record; only audio is ever delivered here.
struct StreamConfiguration {
    bool capturesAudio = false;
    int sampleRate = 48000;
    int channelCount = 2;
    int width = 0;
    int height = 0;
    FrameInterval minimumFrameInterval;
    int queueDepth = 3;
    bool excludesCurrentProcessAudio = false;  // this process plays nothing, so it always holds
};

enum class StreamOutputType { screen, audio };

// Receives the stream's sample buffers on the queue it was added with. The buffer list is valid
// during the call only.
struct StreamOutput {
    virtual ~StreamOutput() = default;
    virtual void didOutputSampleBuffer(const SampleBuffer& buffer, StreamOutputType type) = 0;
};

// Told when a running stream ends by itself.
struct StreamDelegate {
    virtual ~StreamDelegate() = default;
    virtual void didStopWithError(const CaptureError& error) = 0;
};

struct CaptureStream;

// Connects to the audio server (no autostart, bounded wait) and lists its output devices.
void getShareableContent(std::function<void(CaptureResult<ShareableContent>)> completion);

std::shared_ptr<CaptureStream> makeCaptureStream(ContentFilter filter, StreamConfiguration configuration,
                                                 std::shared_ptr<StreamDelegate> delegate);
std::optional<CaptureError> addStreamOutput(CaptureStream& stream, std::shared_ptr<StreamOutput> output,
                                            StreamOutputType type, std::shared_ptr<SerialQueue> queue);
void startCapture(CaptureStream& stream, CaptureCompletion completion);
void stopCapture(CaptureStream& stream, CaptureCompletion completion);

// Pure helpers of the service, exposed for tests.
std::vector<CaptureDisplay> defaultDisplayFirst(std::vector<CaptureDisplay> displays,
                                                const std::string& defaultSinkName);
std::uint32_t fragmentBytes(int sampleRate, int channelCount);  // about 10 ms of float frames
