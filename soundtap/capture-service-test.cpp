/*
 * Checks the two pure functions of the capture service, the ordering of displays and the fragment
 * size, so no audio server is needed.
 */
#include "soundtap/capture-service.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> sinkNames(const std::vector<CaptureDisplay>& displays) {
    std::vector<std::string> names;
    for (const auto& display : displays) names.push_back(display.sinkName);
    return names;
}

struct OrderCase {
    const char* name;
    std::vector<std::string> sinks;
    std::string defaultSink;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const OrderCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class DefaultDisplayFirst : public testing::TestWithParam<OrderCase> {};

TEST_P(DefaultDisplayFirst, PutsTheDefaultSinkFirstAndKeepsTheRestInOrder) {
    std::vector<CaptureDisplay> displays;
    for (const auto& sink : GetParam().sinks) displays.push_back(CaptureDisplay{sink, sink + ".monitor"});

    const auto ordered = defaultDisplayFirst(displays, GetParam().defaultSink);

    EXPECT_EQ(sinkNames(ordered), GetParam().expected);
    // The monitor source must travel with its sink: a reorder that moved names alone would pass
    // the check above and fail here.
    for (const auto& display : ordered) EXPECT_EQ(display.monitorSourceName, display.sinkName + ".monitor");
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultDisplayFirst,
    testing::Values(OrderCase{"DefaultLast", {"a", "b", "c"}, "c", {"c", "a", "b"}},
                    OrderCase{"DefaultInTheMiddle", {"a", "b", "c"}, "b", {"b", "a", "c"}},
                    OrderCase{"DefaultAlreadyFirst", {"a", "b"}, "a", {"a", "b"}},
                    OrderCase{"NoDefaultKnown", {"a", "b"}, "", {"a", "b"}},
                    OrderCase{"DefaultNotAmongThem", {"a", "b"}, "z", {"a", "b"}},
                    OrderCase{"NoSinks", {}, "a", {}}),
    [](const auto& testInfo) { return std::string{testInfo.param.name}; });

TEST(FragmentBytes, AskForAboutTenMillisecondsOfFloatFrames) {
    // 10 ms at 48000 Hz are 480 frames, 3840 bytes in stereo; at 44100 Hz they are 441 frames,
    // 1764 bytes in mono.
    EXPECT_EQ(fragmentBytes(48000, 2), 480u * 2 * 4);
    EXPECT_EQ(fragmentBytes(44100, 1), 441u * 4);
}

}  // namespace
