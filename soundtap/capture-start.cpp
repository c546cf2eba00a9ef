#include "soundtap/capture-start.h"

#include <array>
#include <cerrno>
#include <future>
#include <thread>
#include <unistd.h>

#include "soundtap/write-all.h"

namespace {

// Waits for an operation that answers through a completion. The promise is shared with the
// completion, so answering never touches a promise the waiter has already dropped.
template <class Answer, class Operation>
Answer awaitAnswer(Operation operation) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    operation([promise](Answer value) { promise->set_value(std::move(value)); });
    return answer.get();
}

// Standard input carries nothing; its end asks the stream to stop, and whatever the answer, the
// process ends with status 0.
void watchStandardInput(CaptureHolder& holder) {
    std::array<char, 4096> scratch;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, scratch.data(), scratch.size());
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        break;  // end of input, or an input that cannot be read any more
    }
    stopCapture(*holder.stream, [&holder](std::optional<CaptureError>) { requestQuit(holder.quit, 0); });
}

}  // namespace

StreamConfiguration captureConfiguration(const CaptureSettings& settings) {
    return StreamConfiguration{
        .capturesAudio = true,
        .sampleRate = settings.sampleRate,
        .channelCount = settings.channelCount,
        .width = 2,
        .height = 2,
        .minimumFrameInterval = FrameInterval{1, 1},
        .queueDepth = 5,
        .excludesCurrentProcessAudio = true,
    };
}

void start(CaptureHolder& holder) {
    auto content = awaitAnswer<CaptureResult<ShareableContent>>(
        [](auto completion) { getShareableContent(std::move(completion)); });
    if (!content) fail(holder.quit, "нет доступа к записи экрана: " + content.error().description);
    if (content->displays.empty()) fail(holder.quit, "не найден дисплей");

    const ContentFilter filter{content->displays.front(), {}, {}};
    auto output = std::make_shared<AudioOutput>(static_cast<std::size_t>(holder.settings.channelCount),
                                                PcmWriter{STDOUT_FILENO, &holder.quit}, holder.quit);
    auto stream = makeCaptureStream(filter, captureConfiguration(holder.settings), output);
    holder.output = output;
    holder.stream = stream;

    auto queue = makeSerialQueue("ru.quelt.system-audio");
    if (auto error = addStreamOutput(*stream, output, StreamOutputType::audio, queue)) {
        fail(holder.quit, "не удалось начать захват: " + error->description);
    }
    auto started = awaitAnswer<std::optional<CaptureError>>(
        [&stream](auto completion) { startCapture(*stream, std::move(completion)); });
    if (started) fail(holder.quit, "не удалось начать захват: " + started->description);

    writeAll(STDERR_FILENO, std::string_view{"soundtap: capture started\n"});
    std::thread{watchStandardInput, std::ref(holder)}.detach();
}
