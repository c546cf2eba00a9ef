/*
 * Checks the registry against a scripted list of streams instead of a live audio server. Each test
 * fills a ScriptedServer, builds a registry whose snapshot source reads it, and then queries it
 * through the scan functions or through dataSize and data directly. The source refers to the
 * server rather than copying it, so a test can change the streams between scans and count the
 * snapshots taken.
 */
#include "earwatch/pulse-registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "earwatch/testing/mic-user-print.h"

#include "earwatch/mic-scan.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

RecordingStream stream(std::uint32_t index, std::optional<std::string> pid, std::optional<std::string> appId,
                       std::optional<std::string> binary, bool corked = false) {
    return RecordingStream{index, corked, std::move(pid), std::move(appId), std::move(binary)};
}

// The default is a server that answers with no streams; nullopt stands for one that cannot be
// read.
struct ScriptedServer {
    std::optional<std::vector<RecordingStream>> streams = std::vector<RecordingStream>{};
    int snapshots = 0;
};

// The lambda keeps a reference, so the server must outlive the registry; the tests declare the
// server first for that reason.
PulseRegistry registryOver(ScriptedServer& server) {
    return PulseRegistry([&server] {
        ++server.snapshots;
        return server.streams;
    });
}

TEST(PulseRegistry, StreamsBecomeMicUsers) {
    ScriptedServer server;
    server.streams = std::vector{
        stream(0, "100", "ru.quelt.app", "electron"),    // application.id wins
        stream(4, "200", std::nullopt, "pacat"),         // else the binary
        stream(5, "300", "", "arecord"),                 // an empty application.id counts as none
        stream(6, "400", std::nullopt, std::nullopt),    // else nothing
        stream(7, "500", "ru.paused", "x", true),        // corked: not taking input
        stream(8, std::nullopt, "ru.nopid", "x"),        // no pid property
        stream(9, "12ab", "ru.badpid", "x"),             // not a number
        stream(10, "99999999999", "ru.bigpid", "x"),     // out of range
    };
    PulseRegistry registry = registryOver(server);
    // The order follows the streams. The corked stream 7 is dropped, while a missing, malformed or
    // out-of-range pid keeps its user and shows as -1.
    EXPECT_THAT(currentMicUsers(registry),
                ElementsAre(MicUser{100, "ru.quelt.app"}, MicUser{200, "pacat"}, MicUser{300, "arecord"},
                            MicUser{400, ""}, MicUser{-1, "ru.nopid"}, MicUser{-1, "ru.badpid"},
                            MicUser{-1, "ru.bigpid"}));
    // Only the list's size query takes a snapshot; the list and per-stream queries of the scan
    // reuse it.
    EXPECT_EQ(server.snapshots, 1);
}

TEST(PulseRegistry, ObjectsAreNeitherZeroNorTheSystemObject) {
    ScriptedServer server;
    server.streams = std::vector{stream(0, "1", "a", "a"), stream(41, "2", "b", "b")};
    PulseRegistry registry = registryOver(server);
    // An object id is the stream index plus 2, so 0 gives 2 and 41 gives 43.
    EXPECT_THAT(processObjectList(registry), ElementsAre(2u, 43u));
}

TEST(PulseRegistry, NoServerFailsTheList) {
    ScriptedServer server;
    server.streams = std::nullopt;
    PulseRegistry registry = registryOver(server);
    std::uint32_t size = 0;
    EXPECT_NE(registry.dataSize(systemObject, {processObjectListSelector}, 0, nullptr, size), statusOk);
    EXPECT_THAT(currentMicUsers(registry), IsEmpty());
}

TEST(PulseRegistry, EveryScanTakesAFreshSnapshot) {
    ScriptedServer server;
    server.streams = std::vector{stream(0, "1", "a", "a")};
    PulseRegistry registry = registryOver(server);
    EXPECT_THAT(currentMicUsers(registry), ElementsAre(MicUser{1, "a"}));
    // Losing the server must not leave the earlier stream visible: the failed reading replaces the
    // old snapshot, and the next successful one is picked up without a new registry.
    server.streams = std::nullopt;
    EXPECT_THAT(currentMicUsers(registry), IsEmpty());
    server.streams = std::vector{stream(3, "2", "b", "b")};
    EXPECT_THAT(currentMicUsers(registry), ElementsAre(MicUser{2, "b"}));
    EXPECT_EQ(server.snapshots, 3);
}

TEST(PulseRegistry, RefusesWhatItDoesNotKnow) {
    ScriptedServer server;
    server.streams = std::vector{stream(0, "1", "a", "a")};
    PulseRegistry registry = registryOver(server);
    std::uint32_t listSize = 0;
    // This size query also loads the snapshot; without it no stream object would be found below.
    ASSERT_EQ(registry.dataSize(systemObject, {processObjectListSelector}, 0, nullptr, listSize), statusOk);
    EXPECT_EQ(listSize, 4u);

    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    EXPECT_EQ(registry.data(0, {isRunningInputSelector}, 0, nullptr, size, &value), statusBadObject);
    // Object 3 would belong to stream index 1, which the server does not have.
    EXPECT_EQ(registry.data(3, {isRunningInputSelector}, 0, nullptr, size, &value), statusBadObject);
    EXPECT_EQ(registry.data(systemObject, {isRunningInputSelector}, 0, nullptr, size, &value),
              statusUnknownProperty);
    EXPECT_EQ(registry.data(2, {fourCharCode("nope")}, 0, nullptr, size, &value), statusUnknownProperty);
    EXPECT_EQ(registry.data(2, {isRunningInputSelector, fourCharCode("inpt")}, 0, nullptr, size, &value),
              statusUnknownProperty);
    // Two bytes cannot hold the four-byte flag. The call must refuse rather than write a part of
    // it.
    size = 2;
    EXPECT_EQ(registry.data(2, {isRunningInputSelector}, 0, nullptr, size, &value), statusBadSize);
    size = 4;  // too small for a text reference
    EXPECT_EQ(registry.data(2, {bundleIdSelector}, 0, nullptr, size, &value), statusBadSize);

    size = sizeof value;
    EXPECT_EQ(registry.data(2, {isRunningInputSelector}, 0, nullptr, size, &value), statusOk);
    EXPECT_EQ(value, 1u);
}

TEST(PulseRegistry, ListQueryWritesNoMoreThanItsCapacity) {
    ScriptedServer server;
    server.streams = std::vector{stream(0, "1", "a", "a"), stream(1, "2", "b", "b"), stream(2, "3", "c", "c")};
    PulseRegistry registry = registryOver(server);
    std::uint32_t size = 0;
    ASSERT_EQ(registry.dataSize(systemObject, {processObjectListSelector}, 0, nullptr, size), statusOk);
    AudioObjectId objects[2] = {};
    // Room for two ids of four bytes each, though three streams exist: the list is cut to the
    // first two, and capacity comes back as the 8 bytes written.
    std::uint32_t capacity = sizeof objects;
    EXPECT_EQ(registry.data(systemObject, {processObjectListSelector}, 0, nullptr, capacity, objects), statusOk);
    EXPECT_EQ(capacity, sizeof objects);
    EXPECT_THAT(objects, ElementsAre(2u, 3u));
}

}  // namespace
