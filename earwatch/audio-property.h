#pragma once
// The property interface of the audio process registry: object identifiers, property addresses,
// and the two queries (size, data) with their status codes. The scan is written against the role
// `AudioPropertyProvider`, so a fake registry can stand in for the real one in tests.

#include <cstdint>
#include <string>

using AudioObjectId = std::uint32_t;
using PropertyStatus = std::int32_t;

// The 32-bit number whose bytes, most significant first, are the four ASCII characters.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

inline constexpr AudioObjectId systemObject = 1;

inline constexpr std::uint32_t globalScope = fourCharCode("glob");
inline constexpr std::uint32_t mainElement = 0;

inline constexpr std::uint32_t processObjectListSelector = fourCharCode("prs#");
inline constexpr std::uint32_t isRunningInputSelector = fourCharCode("piri");
inline constexpr std::uint32_t processIdSelector = fourCharCode("ppid");
inline constexpr std::uint32_t bundleIdSelector = fourCharCode("pbid");

// Status 0 is success; callers only tell zero from non-zero. The non-zero codes say why.
inline constexpr PropertyStatus statusOk = 0;
inline constexpr PropertyStatus statusUnavailable = PropertyStatus(fourCharCode("stop"));  // no registry
inline constexpr PropertyStatus statusBadObject = PropertyStatus(fourCharCode("!obj"));
inline constexpr PropertyStatus statusUnknownProperty = PropertyStatus(fourCharCode("who?"));
inline constexpr PropertyStatus statusBadSize = PropertyStatus(fourCharCode("!siz"));

struct PropertyAddress {
    std::uint32_t selector = 0;
    std::uint32_t scope = globalScope;
    std::uint32_t element = mainElement;
};

// A text object handed out by the bundle-identifier query. The query's 8 bytes of data are a
// `PropertyTextRef`; whoever receives it owns it, copies the text and releases it.
struct PropertyText {
    std::string utf8;
};
using PropertyTextRef = const PropertyText*;
static_assert(sizeof(PropertyTextRef) == 8);

PropertyTextRef makePropertyText(std::string utf8);
void releasePropertyText(PropertyTextRef text);

// The registry's two calls. `dataSize` reports the size in bytes of a property's data. `data` copies
// at most `ioSize` bytes (the capacity of `outData`) and sets `ioSize` to the bytes it wrote.
struct AudioPropertyProvider {
    virtual ~AudioPropertyProvider() = default;
    virtual PropertyStatus dataSize(AudioObjectId object, const PropertyAddress& address,
                                    std::uint32_t qualifierSize, const void* qualifier,
                                    std::uint32_t& outSize) = 0;
    virtual PropertyStatus data(AudioObjectId object, const PropertyAddress& address,
                                std::uint32_t qualifierSize, const void* qualifier,
                                std::uint32_t& ioSize, void* outData) = 0;
};
