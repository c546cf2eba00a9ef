/*
 * Turns one reading of the audio server into the list of processes that take audio input.
 * currentMicUsers gets the streams from processObjectList, which completes copies of them from
 * their clients and sources, then drops those that are not running input and folds the rest into
 * one entry per process. The completion has to come first: scalarProperty and bundleID look only
 * at the stream, so an uncompleted one would lack its source kind and what its client knows.
 */
#include "earwatch/mic-scan.h"

#include <algorithm>
#include <charconv>

namespace {

[[nodiscard]] bool isMissing(const std::optional<std::string>& value) { return !value || value->empty(); }

// An empty fallback is not copied, so an absent value stays absent.
void fillMissing(std::optional<std::string>& value, const std::optional<std::string>& fallback) {
    if (isMissing(value) && !isMissing(fallback)) value = fallback;
}

// Works property by property, so a stream can keep its own pid and still take the application id
// from its client.
void fillFromClient(RecordingStream& stream, const std::vector<RecordingClient>& clients) {
    if (stream.client == noClient) return;
    const auto client = std::find_if(clients.begin(), clients.end(),
                                     [&](const RecordingClient& c) { return c.index == stream.client; });
    if (client == clients.end()) return;
    fillMissing(stream.properties.processId, client->properties.processId);
    fillMissing(stream.properties.applicationId, client->properties.applicationId);
    fillMissing(stream.properties.processBinary, client->properties.processBinary);
}

// A stream not yet linked to a source, or to one the reading missed, records nothing we can name.
void resolveSource(RecordingStream& stream, const std::vector<RecordingSource>& sources) {
    const auto source = std::find_if(sources.begin(), sources.end(),
                                     [&](const RecordingSource& s) { return s.index == stream.source; });
    stream.sourceKind = source == sources.end() ? std::nullopt : std::optional{source->kind};
}

// The whole text must be one signed decimal number: "12ab" leaves a rest and "" fails to parse. A
// negative number passes, "-2" becoming 0xFFFFFFFE, which addStream casts back to -2.
[[nodiscard]] std::optional<std::uint32_t> parsePid(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::int32_t pid = 0;
    const char* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, pid);
    if (error != std::errc{} || rest != end) return std::nullopt;
    return static_cast<std::uint32_t>(pid);
}

// A process taking input, and what tells its streams apart from other processes': its pid, or
// without one the client (connection) its streams came by.
struct InputTaker {
    std::optional<std::uint32_t> pid;
    std::uint32_t client = noClient;
    MicUser user;
};

[[nodiscard]] bool takes(const InputTaker& taker, const std::optional<std::uint32_t>& pid, std::uint32_t client) {
    // As soon as either side has a pid, the pids alone decide. A stream with pid 100 therefore
    // never joins an entry without a pid, even when both came by the same client.
    if (pid || taker.pid) return pid == taker.pid;
    return client != noClient && client == taker.client;
}

// A process's further streams add no user; one may name the application its first did not.
void addStream(std::vector<InputTaker>& takers, const RecordingStream& stream,
               const std::optional<std::uint32_t>& pid) {
    const auto taker =
        std::find_if(takers.begin(), takers.end(), [&](const InputTaker& t) { return takes(t, pid, stream.client); });
    if (taker == takers.end()) {
        // New entries go to the end, which gives a process the place of its first running stream.
        // The client is kept for matching later streams that have no pid.
        takers.push_back(
            InputTaker{pid, stream.client, MicUser{pid ? static_cast<std::int32_t>(*pid) : -1, bundleID(stream)}});
    } else if (taker->user.bundleId.empty()) {
        taker->user.bundleId = bundleID(stream);
    }
}

}  // namespace

std::vector<RecordingStream> processObjectList(const std::optional<RecordingSnapshot>& snapshot) {
    if (!snapshot) return {};
    // A copy, because the completion below changes the streams while the snapshot is const.
    std::vector<RecordingStream> streams = snapshot->streams;
    for (RecordingStream& stream : streams) {
        fillFromClient(stream, snapshot->clients);
        resolveSource(stream, snapshot->sources);
    }
    return streams;
}

std::optional<std::uint32_t> scalarProperty(const RecordingStream& stream, ScalarProperty property) {
    switch (property) {
    // An unresolved source leaves sourceKind empty, which compares unequal to input and so gives
    // 0.
    case ScalarProperty::isRunningInput:
        // Recording what the computer plays (an output's monitor) is not taking audio input.
        return !stream.corked && stream.sourceKind == SourceKind::input ? 1u : 0u;
    case ScalarProperty::processId:
        return parsePid(stream.properties.processId);
    }
    return std::nullopt;
}

std::string bundleID(const RecordingStream& stream) {
    const ProcessProperties& properties = stream.properties;
    if (!isMissing(properties.applicationId)) return *properties.applicationId;
    if (!isMissing(properties.processBinary)) return *properties.processBinary;
    return {};
}

std::vector<MicUser> currentMicUsers(const std::optional<RecordingSnapshot>& snapshot) {
    std::vector<InputTaker> takers;
    for (const RecordingStream& stream : processObjectList(snapshot)) {
        const std::optional<std::uint32_t> running = scalarProperty(stream, ScalarProperty::isRunningInput);
        if (!running || *running == 0) continue;
        addStream(takers, stream, scalarProperty(stream, ScalarProperty::processId));
    }
    std::vector<MicUser> users;
    users.reserve(takers.size());
    // Moving is fine here because takers is local and not read again.
    for (InputTaker& taker : takers) users.push_back(std::move(taker.user));
    return users;
}
