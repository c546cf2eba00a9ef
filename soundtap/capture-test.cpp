#include "soundtap/capture.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureBufferAttributes, FragmentsOfTheDefaultPeriodAndServerDefaultsElse) {
    const pa_buffer_attr attributes = captureBufferAttributes(CaptureSettings{48000, 2});
    EXPECT_EQ(attributes.fragsize, 1024u * 2 * 4);
    EXPECT_EQ(attributes.maxlength, UINT32_MAX);
    EXPECT_EQ(attributes.tlength, UINT32_MAX);
    EXPECT_EQ(attributes.prebuf, UINT32_MAX);
    EXPECT_EQ(attributes.minreq, UINT32_MAX);
}

}  // namespace
