#pragma once
// The scan for processes that take audio input, over the registry's property interface.
// Every failure is silent and local; nothing is kept from one call to the next.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "earwatch/audio-property.h"
#include "earwatch/mic-user.h"

// The process objects of the registry, in registry order. Entries the registry announced but did
// not deliver stay 0.
std::vector<AudioObjectId> processObjectList(AudioPropertyProvider& registry);

// Four bytes of the property (global scope, main element); absent when the query fails.
std::optional<std::uint32_t> scalarProperty(AudioPropertyProvider& registry, AudioObjectId object,
                                            std::uint32_t selector);

// The object's bundle identifier; empty when the query fails or gives no text.
std::string bundleID(AudioPropertyProvider& registry, AudioObjectId object);

// The processes that take audio input, in registry order.
std::vector<MicUser> currentMicUsers(AudioPropertyProvider& registry);
