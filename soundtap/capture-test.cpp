/*
 * Checks the record buffer attributes computed from a sample rate and channel count, with no sound
 * server involved.
 */
#include "soundtap/capture.h"

#include <gtest/gtest.h>

namespace {

// Fragments of 100 ms in whole frames; the rest is the server's to choose.
TEST(CaptureBufferAttributes, FragmentsOfATenthOfASecondAndServerDefaultsElse) {
    struct Case {
        CaptureSettings settings;
        std::uint32_t fragmentBytes;
    };
    // Frames in a tenth of a second, times channels, times four bytes per float32 sample: 22050 Hz
    // stereo gives 2205 * 2 * 4 = 17640 bytes.
    const Case cases[] = {
        {{48000, 2}, 4800u * 2 * 4},
        {{44100, 1}, 4410u * 1 * 4},
        {{22050, 2}, 2205u * 2 * 4},
    };
    for (const Case& c : cases) {
        const pa_buffer_attr attributes = captureBufferAttributes(c.settings);
        EXPECT_EQ(attributes.fragsize, c.fragmentBytes) << c.settings.sampleRate;
        EXPECT_EQ(attributes.maxlength, UINT32_MAX);
        EXPECT_EQ(attributes.tlength, UINT32_MAX);
        EXPECT_EQ(attributes.prebuf, UINT32_MAX);
        EXPECT_EQ(attributes.minreq, UINT32_MAX);
    }
}

}  // namespace
