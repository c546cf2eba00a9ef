/*
 * Answers audio property queries from scripted process objects, so tests need no real registry. A
 * test fills `objects` and may override the statuses, the announced size or the delivered count.
 * dataSize and data both count the selector before they check anything, so refused queries are
 * counted too. data then sends the system object to listData and other ids to objectData, which
 * passes plain numbers on to scalar.
 */
#pragma once
// A registry for unit tests: process objects with scripted answers, every query counted.

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "earwatch/audio-property.h"

// `noReference` succeeds but hands out a null reference, while `failure` returns an error status.
enum class FakeBundleAnswer { text, noReference, failure };

// Listed positionally in tests: id, input, pid, bundle answer, bundle identifier.
struct FakeProcessObject {
    AudioObjectId id = 0;
    std::optional<std::uint32_t> isRunningInput = 1;  // absent: the query fails
    std::optional<std::uint32_t> pid;                 // absent: the query fails
    FakeBundleAnswer bundleAnswer = FakeBundleAnswer::text;
    std::string bundleId;
};

struct FakeRegistry final : AudioPropertyProvider {
    std::vector<FakeProcessObject> objects;
    PropertyStatus listSizeStatus = statusOk;
    PropertyStatus listDataStatus = statusOk;
    // The announced size and the delivered count are independent, so a list can seem to change
    // between the two calls: with three objects and deliveredObjects at 2, dataSize announces
    // three ids and data returns two.
    std::optional<std::uint32_t> announcedListBytes;  // default: all objects
    std::optional<std::size_t> deliveredObjects;      // default: all objects
    std::map<std::uint32_t, int> queries;             // by selector
    // In query order with repeats, including ids that turn out to be unknown; queries to the
    // system object are left out.
    std::vector<AudioObjectId> queriedObjects;

    PropertyStatus dataSize(AudioObjectId object, const PropertyAddress& address, std::uint32_t,
                            const void*, std::uint32_t& outSize) override {
        ++queries[address.selector];
        if (object != systemObject || address.selector != processObjectListSelector) return statusUnknownProperty;
        if (listSizeStatus != statusOk) return listSizeStatus;
        outSize = announcedListBytes.value_or(static_cast<std::uint32_t>(objects.size() * sizeof(AudioObjectId)));
        return statusOk;
    }

    PropertyStatus data(AudioObjectId object, const PropertyAddress& address, std::uint32_t, const void*,
                        std::uint32_t& ioSize, void* outData) override {
        ++queries[address.selector];
        if (address.scope != globalScope || address.element != mainElement) return statusUnknownProperty;
        if (object == systemObject) return listData(address.selector, ioSize, outData);
        queriedObjects.push_back(object);
        const auto found = std::find_if(objects.begin(), objects.end(),
                                        [object](const FakeProcessObject& o) { return o.id == object; });
        // Id 0 is refused even when a scripted object still has its default id of 0.
        if (object == 0 || found == objects.end()) return statusBadObject;
        return objectData(*found, address.selector, ioSize, outData);
    }

private:
    // Copies byte by byte up to the capacity, as a registry that trusts the size it is given.
    PropertyStatus listData(std::uint32_t selector, std::uint32_t& ioSize, void* outData) {
        if (selector != processObjectListSelector) return statusUnknownProperty;
        if (listDataStatus != statusOk) return listDataStatus;
        std::vector<AudioObjectId> ids;
        // The minimum keeps a deliveredObjects larger than the list from running past its end.
        for (std::size_t i = 0; i < std::min(objects.size(), deliveredObjects.value_or(objects.size())); ++i) {
            ids.push_back(objects[i].id);
        }
        // ioSize is the capacity on the way in and the bytes written on the way out. With three
        // ids and room for two, two are copied and the status is still statusOk.
        const std::size_t bytes = std::min<std::size_t>(ioSize, ids.size() * sizeof(AudioObjectId));
        std::memcpy(outData, ids.data(), bytes);
        ioSize = static_cast<std::uint32_t>(bytes);
        return statusOk;
    }

    static PropertyStatus scalar(std::optional<std::uint32_t> value, std::uint32_t& ioSize, void* outData) {
        if (!value) return statusUnknownProperty;
        // A buffer that is too small is refused before anything is written, and ioSize keeps the
        // caller's value.
        if (ioSize < sizeof *value) return statusBadSize;
        std::memcpy(outData, &*value, sizeof *value);
        ioSize = sizeof *value;
        return statusOk;
    }

    static PropertyStatus objectData(const FakeProcessObject& object, std::uint32_t selector,
                                     std::uint32_t& ioSize, void* outData) {
        switch (selector) {
        case isRunningInputSelector:
            return scalar(object.isRunningInput, ioSize, outData);
        case processIdSelector:
            return scalar(object.pid, ioSize, outData);
        case bundleIdSelector: {
            if (object.bundleAnswer == FakeBundleAnswer::failure) return statusUnknownProperty;
            if (ioSize < sizeof(PropertyTextRef)) return statusBadSize;
            // What is copied out is the reference, not the characters, so the size to offer is
            // that of a PropertyTextRef however long the identifier is.
            const PropertyTextRef text =
                object.bundleAnswer == FakeBundleAnswer::text ? makePropertyText(object.bundleId) : nullptr;
            std::memcpy(outData, &text, sizeof text);
            ioSize = sizeof text;
            return statusOk;
        }
        default:
            return statusUnknownProperty;
        }
    }
};
