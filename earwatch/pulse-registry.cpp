/*
 * Answers property queries about recording streams from one stored snapshot. A size query for the
 * process object list refreshes that snapshot; the list query then returns an object id per
 * stream, as far as there is room, and queries on those ids look the stream up again to read its
 * running flag, pid or bundle identifier. A scan therefore has to begin with the size query, or it
 * sees the streams of the scan before. In data, the size argument carries the room on entry and
 * the bytes written on success.
 */
#include "earwatch/pulse-registry.h"

#include <charconv>
#include <cstring>
#include <utility>

namespace {

bool isValidAddress(const PropertyAddress& address) {
    return address.scope == globalScope && address.element == mainElement;
}

// The result points into the snapshot, so it holds only until the next list size query replaces
// the streams.
const RecordingStream* findStream(const std::optional<std::vector<RecordingStream>>& snapshot,
                                  AudioObjectId object) {
    // 0 is refused up front because the id arithmetic wraps: stream index 4294967294 plus 2 would
    // give 0.
    if (!snapshot || object == 0) return nullptr;
    for (const RecordingStream& stream : *snapshot) {
        if (streamObject(stream.index) == object) return &stream;
    }
    return nullptr;
}

std::optional<std::int32_t> parsePid(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::int32_t pid = 0;
    const char* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, pid);
    // from_chars stops at the first character it cannot use, so the check of rest rejects trailing
    // text: "12ab" yields 12 but leaves "ab". An empty text or a number beyond 32 bits sets the
    // error instead.
    if (error != std::errc{} || rest != end) return std::nullopt;
    return pid;
}

std::optional<std::string> bundleIdOf(const RecordingStream& stream) {
    if (stream.applicationId && !stream.applicationId->empty()) return stream.applicationId;
    if (stream.processBinary && !stream.processBinary->empty()) return stream.processBinary;
    return std::nullopt;
}

template <class T>
PropertyStatus writeValue(const T& value, std::uint32_t& ioSize, void* outData) {
    if (ioSize < sizeof value) return statusBadSize;
    // Copying bytes makes no demand on the alignment of outData.
    std::memcpy(outData, &value, sizeof value);
    ioSize = sizeof value;
    return statusOk;
}

PropertyStatus writeObjectList(const std::vector<RecordingStream>& streams, std::uint32_t& ioSize,
                               void* outData) {
    // The division drops a partial slot: 10 bytes hold two ids. With three streams, two are
    // written, ioSize becomes 8 and the status is still statusOk.
    const std::size_t capacity = ioSize / sizeof(AudioObjectId);
    const std::size_t count = std::min(capacity, streams.size());
    auto* out = static_cast<unsigned char*>(outData);
    for (std::size_t i = 0; i < count; ++i) {
        const AudioObjectId object = streamObject(streams[i].index);
        std::memcpy(out + i * sizeof object, &object, sizeof object);
    }
    ioSize = static_cast<std::uint32_t>(count * sizeof(AudioObjectId));
    return statusOk;
}

PropertyStatus writeStreamProperty(const RecordingStream& stream, std::uint32_t selector, std::uint32_t& ioSize,
                                   void* outData) {
    switch (selector) {
    case isRunningInputSelector:
        return writeValue(std::uint32_t(stream.corked ? 0 : 1), ioSize, outData);
    case processIdSelector: {
        const std::optional<std::int32_t> pid = parsePid(stream.processId);
        // A missing or unreadable pid is reported as a property the object lacks, so it cannot be
        // mistaken for a real number.
        if (!pid) return statusUnknownProperty;
        return writeValue(*pid, ioSize, outData);
    }
    case bundleIdSelector: {
        // Checked before makePropertyText runs, so that no text is made that could not be handed
        // over. A stream without an identifier still succeeds, with a null reference.
        if (ioSize < sizeof(PropertyTextRef)) return statusBadSize;
        const std::optional<std::string> bundleId = bundleIdOf(stream);
        return writeValue(bundleId ? makePropertyText(*bundleId) : PropertyTextRef{nullptr}, ioSize, outData);
    }
    default:
        return statusUnknownProperty;
    }
}

// Must agree with writeStreamProperty on both selectors and widths: the flag and the pid are each
// written as 32-bit values.
std::optional<std::uint32_t> streamPropertySize(std::uint32_t selector) {
    switch (selector) {
    case isRunningInputSelector:
    case processIdSelector:
        return 4;
    case bundleIdSelector:
        return sizeof(PropertyTextRef);
    default:
        return std::nullopt;
    }
}

}  // namespace

PropertyStatus PulseRegistry::dataSize(AudioObjectId object, const PropertyAddress& address, std::uint32_t,
                                       const void*, std::uint32_t& outSize) {
    if (!isValidAddress(address)) return statusUnknownProperty;
    if (object == systemObject) {
        if (address.selector != processObjectListSelector) return statusUnknownProperty;
        // A failed reading clears the old snapshot as well, so later queries on stream objects
        // give statusBadObject instead of outdated answers.
        snapshot = takeSnapshot();
        if (!snapshot) return statusUnavailable;
        outSize = static_cast<std::uint32_t>(snapshot->size() * sizeof(AudioObjectId));
        return statusOk;
    }
    if (findStream(snapshot, object) == nullptr) return statusBadObject;
    const std::optional<std::uint32_t> size = streamPropertySize(address.selector);
    if (!size) return statusUnknownProperty;
    outSize = *size;
    return statusOk;
}

PropertyStatus PulseRegistry::data(AudioObjectId object, const PropertyAddress& address, std::uint32_t,
                                   const void*, std::uint32_t& ioSize, void* outData) {
    if (!isValidAddress(address)) return statusUnknownProperty;
    if (object == systemObject) {
        if (address.selector != processObjectListSelector) return statusUnknownProperty;
        if (!snapshot) snapshot = takeSnapshot();  // a list query without a size query first
        if (!snapshot) return statusUnavailable;
        return writeObjectList(*snapshot, ioSize, outData);
    }
    const RecordingStream* stream = findStream(snapshot, object);
    if (stream == nullptr) return statusBadObject;
    return writeStreamProperty(*stream, address.selector, ioSize, outData);
}
