#include "earwatch/mic-scan.h"

#include <memory>

namespace {

struct PropertyTextRelease {
    void operator()(PropertyTextRef text) const { releasePropertyText(text); }
};
using OwnedPropertyText = std::unique_ptr<const PropertyText, PropertyTextRelease>;

}  // namespace

std::vector<AudioObjectId> processObjectList(AudioPropertyProvider& registry) {
    const PropertyAddress address{processObjectListSelector};
    std::uint32_t size = 0;
    if (registry.dataSize(systemObject, address, 0, nullptr, size) != statusOk) return {};
    if (size < sizeof(AudioObjectId)) return {};

    std::vector<AudioObjectId> objects(size / sizeof(AudioObjectId), 0);
    // The capacity is the list's own size: an announced size that is no multiple of 4 must not
    // let the registry write past the last whole entry.
    auto capacity = static_cast<std::uint32_t>(objects.size() * sizeof(AudioObjectId));
    if (registry.data(systemObject, address, 0, nullptr, capacity, objects.data()) != statusOk) return {};
    return objects;
}

std::optional<std::uint32_t> scalarProperty(AudioPropertyProvider& registry, AudioObjectId object,
                                            std::uint32_t selector) {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    if (registry.data(object, PropertyAddress{selector}, 0, nullptr, size, &value) != statusOk) {
        return std::nullopt;
    }
    return value;
}

std::string bundleID(AudioPropertyProvider& registry, AudioObjectId object) {
    PropertyTextRef reference = nullptr;
    std::uint32_t size = sizeof reference;
    const PropertyStatus status =
        registry.data(object, PropertyAddress{bundleIdSelector}, 0, nullptr, size, &reference);
    // Ours whatever the status, so it is always released; a partly written reference is no reference.
    const OwnedPropertyText text(size == sizeof reference ? reference : nullptr);
    if (status != statusOk || !text) return {};
    return text->utf8;
}

std::vector<MicUser> currentMicUsers(AudioPropertyProvider& registry) {
    const std::vector<AudioObjectId> objects = processObjectList(registry);
    std::vector<MicUser> users;
    for (const AudioObjectId object : objects) {
        const std::optional<std::uint32_t> running = scalarProperty(registry, object, isRunningInputSelector);
        if (!running || *running == 0) continue;
        const std::optional<std::uint32_t> pid = scalarProperty(registry, object, processIdSelector);
        users.push_back(MicUser{pid ? static_cast<std::int32_t>(*pid) : -1, bundleID(registry, object)});
    }
    return users;
}
