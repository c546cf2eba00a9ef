#include "earwatch/mic-scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "earwatch/testing/mic-user-print.h"

#include "earwatch/testing/fake-registry.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

FakeProcessObject recorder(AudioObjectId id, std::uint32_t pid, std::string bundleId) {
    return FakeProcessObject{id, 1, pid, FakeBundleAnswer::text, std::move(bundleId)};
}

TEST(ProcessObjectList, FailingOrTooSmallSizeGivesNothing) {
    struct Case {
        const char* name;
        PropertyStatus sizeStatus;
        std::uint32_t announcedBytes;
    };
    for (const Case& c : {Case{"size query fails", statusUnavailable, 8}, Case{"size 0", statusOk, 0},
                          Case{"size below one entry", statusOk, 3}}) {
        FakeRegistry registry;
        registry.objects = {recorder(7, 70, "a"), recorder(8, 80, "b")};
        registry.listSizeStatus = c.sizeStatus;
        registry.announcedListBytes = c.announcedBytes;
        EXPECT_THAT(processObjectList(registry), IsEmpty()) << c.name;
        EXPECT_EQ(registry.queries[processObjectListSelector], 1) << c.name << ": no list query after the size";
    }
}

TEST(ProcessObjectList, FailingListQueryGivesNothing) {
    FakeRegistry registry;
    registry.objects = {recorder(7, 70, "a")};
    registry.listDataStatus = statusUnavailable;
    EXPECT_THAT(processObjectList(registry), IsEmpty());
}

TEST(ProcessObjectList, UndeliveredEntriesStayZero) {
    FakeRegistry registry;
    registry.objects = {recorder(7, 70, "a"), recorder(8, 80, "b"), recorder(9, 90, "c")};
    registry.deliveredObjects = 1;
    EXPECT_THAT(processObjectList(registry), ElementsAre(7u, 0u, 0u));
}

TEST(ProcessObjectList, SizeThatIsNoMultipleOfFourReadsWholeEntriesOnly) {
    // The fake writes as many bytes as it is allowed to; under the address sanitizer an overrun shows.
    FakeRegistry registry;
    registry.objects = {recorder(7, 70, "a"), recorder(8, 80, "b"), recorder(9, 90, "c")};
    registry.announcedListBytes = 10;
    EXPECT_THAT(processObjectList(registry), ElementsAre(7u, 8u));
}

TEST(ScalarProperty, ReadsFourBytesOrNothing) {
    FakeRegistry registry;
    registry.objects = {recorder(7, 70, "a"), FakeProcessObject{8, 1, std::nullopt, FakeBundleAnswer::text, ""}};
    EXPECT_EQ(scalarProperty(registry, 7, processIdSelector), 70u);
    EXPECT_EQ(scalarProperty(registry, 8, processIdSelector), std::nullopt);
    EXPECT_EQ(scalarProperty(registry, 99, processIdSelector), std::nullopt);
    EXPECT_EQ(scalarProperty(registry, 7, fourCharCode("nope")), std::nullopt);
}

TEST(BundleID, TextOrEmpty) {
    FakeRegistry registry;
    registry.objects = {
        recorder(7, 70, "ru.example.app"),
        FakeProcessObject{8, 1, 80, FakeBundleAnswer::noReference, ""},
        FakeProcessObject{9, 1, 90, FakeBundleAnswer::failure, ""},
    };
    EXPECT_EQ(bundleID(registry, 7), "ru.example.app");
    EXPECT_EQ(bundleID(registry, 8), "");
    EXPECT_EQ(bundleID(registry, 9), "");
    EXPECT_EQ(bundleID(registry, 42), "");
}

TEST(CurrentMicUsers, NobodyRecording) {
    FakeRegistry registry;
    EXPECT_THAT(currentMicUsers(registry), IsEmpty());
    registry.objects = {FakeProcessObject{3, 0, 30, FakeBundleAnswer::text, "a"}};
    EXPECT_THAT(currentMicUsers(registry), IsEmpty());
}

TEST(CurrentMicUsers, EachFailureStaysWithItsProcess) {
    FakeRegistry registry;
    registry.objects = {
        recorder(20, 200, "ru.example.b"),
        FakeProcessObject{21, std::nullopt, 210, FakeBundleAnswer::text, "x"},  // input query fails: left out
        FakeProcessObject{22, 0, 220, FakeBundleAnswer::text, "x"},             // not recording: left out
        FakeProcessObject{23, 1, std::nullopt, FakeBundleAnswer::text, "ru.example.c"},  // pid fails: -1
        FakeProcessObject{24, 1, 240, FakeBundleAnswer::noReference, ""},
        FakeProcessObject{25, 1, 250, FakeBundleAnswer::failure, ""},
        FakeProcessObject{26, 7, 0xFFFFFFFEu, FakeBundleAnswer::text, "a"},  // any nonzero input value
        recorder(27, 200, "ru.example.b"),  // a second process of the same application
    };
    EXPECT_THAT(currentMicUsers(registry),
                ElementsAre(MicUser{200, "ru.example.b"}, MicUser{-1, "ru.example.c"}, MicUser{240, ""},
                            MicUser{250, ""}, MicUser{-2, "a"}, MicUser{200, "ru.example.b"}));
}

TEST(CurrentMicUsers, UndeliveredIdentifiersAreSkipped) {
    FakeRegistry registry;
    registry.objects = {recorder(5, 50, "a"), recorder(6, 60, "b"), recorder(7, 70, "c")};
    registry.deliveredObjects = 2;
    EXPECT_THAT(currentMicUsers(registry), ElementsAre(MicUser{50, "a"}, MicUser{60, "b"}));
}

TEST(CurrentMicUsers, QueriesPerScan) {
    FakeRegistry registry;
    registry.objects = {recorder(5, 50, "a"), FakeProcessObject{6, 0, 60, FakeBundleAnswer::text, "b"},
                        recorder(7, 70, "c")};
    currentMicUsers(registry);
    EXPECT_EQ(registry.queries[processObjectListSelector], 2);  // size and list
    EXPECT_EQ(registry.queries[isRunningInputSelector], 3);     // one per object
    EXPECT_EQ(registry.queries[processIdSelector], 2);          // two more per recording process
    EXPECT_EQ(registry.queries[bundleIdSelector], 2);
}

}  // namespace
