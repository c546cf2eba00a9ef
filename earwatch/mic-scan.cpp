#include "earwatch/mic-scan.h"

#include <charconv>

namespace {

bool isMissing(const std::optional<std::string>& value) {
    return !value || value->empty();
}

std::optional<std::uint32_t> parsePid(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::int32_t pid = 0;
    const char* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, pid);
    if (error != std::errc{} || rest != end) return std::nullopt;
    return static_cast<std::uint32_t>(pid);
}

}  // namespace

std::vector<RecordingStream> processObjectList(const std::optional<RecordingSnapshot>& snapshot) {
    if (!snapshot) return {};
    return snapshot->streams;
}

std::optional<std::uint32_t> scalarProperty(const RecordingStream& stream, ScalarProperty property) {
    switch (property) {
    case ScalarProperty::isRunningInput:
        return stream.corked ? 0u : 1u;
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
    std::vector<MicUser> users;
    for (const RecordingStream& stream : processObjectList(snapshot)) {
        const std::optional<std::uint32_t> running = scalarProperty(stream, ScalarProperty::isRunningInput);
        if (!running || *running == 0) continue;
        const std::optional<std::uint32_t> pid = scalarProperty(stream, ScalarProperty::processId);
        users.push_back(MicUser{pid ? static_cast<std::int32_t>(*pid) : -1, bundleID(stream)});
    }
    return users;
}
