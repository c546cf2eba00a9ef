/*
 * Checks the scan by feeding it hand-built snapshots, from the completed stream list up to the
 * final list of users. The early tests cover the steps one at a time: filling gaps from the
 * client, reading the two numbers of a stream, choosing the identifier. The later ones run
 * currentMicUsers as a whole and check filtering, merging and order. Tables carry a name per case,
 * which is printed when an expectation fails.
 */
#include "earwatch/mic-scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "earwatch/testing/mic-user-print.h"
#include "earwatch/testing/recording-fixtures.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An absent snapshot and an empty one give the same empty list. The indexes 9 and 2 are
// deliberately not ascending: the list must keep the server's order, not sort by index.
TEST(ProcessObjectList, StreamsInServerOrderOrNothing) {
    EXPECT_THAT(processObjectList(std::nullopt), IsEmpty());
    EXPECT_THAT(processObjectList(RecordingSnapshot{}), IsEmpty());
    const auto streams = processObjectList(snapshotOf({recorder(9, 90, "b"), recorder(2, 20, "a")}));
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].index, 9u);
    EXPECT_EQ(streams[1].index, 2u);
}

// Sets only the index. Whether that client exists depends on the list handed to snapshotOf, which
// lets a case point at a client that is not listed.
RecordingStream ofClient(RecordingStream stream, std::uint32_t client) {
    stream.client = client;
    return stream;
}

RecordingClient client(std::uint32_t index, std::optional<std::string> pid, std::optional<std::string> appId,
                       std::optional<std::string> binary) {
    return RecordingClient{index, ProcessProperties{std::move(pid), std::move(appId), std::move(binary)}};
}

// Runs through currentMicUsers rather than processObjectList, so a case shows the pid and
// identifier that finally result from the filled-in properties.
TEST(ProcessObjectList, WhatAStreamLacksComesFromItsClient) {
    struct Case {
        const char* name;
        RecordingStream stream;
        MicUser expected;
    };
    // Clients 7 and 8 are listed, 9 is not. Gaps are filled before the identifier is chosen: a
    // stream with the binary "rec" and no application id first receives "ru.client.app" from
    // client 7, and that then wins over "rec". With client 8, which has no application id either,
    // the choice falls to "pw-cat".
    const Case cases[] = {
        {"a native recorder: everything on the client",
         ofClient(recordingStream(0, std::nullopt, std::nullopt, std::nullopt), 7),
         {700, "ru.client.app"}},
        {"the stream's own facts win", ofClient(recordingStream(0, "100", "ru.stream", "rec"), 7), {100, "ru.stream"}},
        {"empty counts as missing", ofClient(recordingStream(0, "", "", ""), 7), {700, "ru.client.app"}},
        {"property by property: the client's application id before the stream's binary",
         ofClient(recordingStream(0, "100", std::nullopt, "rec"), 7),
         {100, "ru.client.app"}},
        {"a client without an application id gives its binary",
         ofClient(recordingStream(0, std::nullopt, std::nullopt, std::nullopt), 8),
         {800, "pw-cat"}},
        {"no client", recordingStream(0, std::nullopt, std::nullopt, "rec"), {-1, "rec"}},
        {"a client that is not listed",
         ofClient(recordingStream(0, std::nullopt, std::nullopt, std::nullopt), 9),
         {-1, ""}},
    };
    for (const Case& c : cases) {
        const RecordingSnapshot snapshot = snapshotOf(
            {c.stream}, {client(7, "700", "ru.client.app", "app"), client(8, "800", std::nullopt, "pw-cat")});
        EXPECT_THAT(currentMicUsers(snapshot), ElementsAre(c.expected)) << c.name;
    }
}

// Both numbers are read from the same stream, which shows that they are independent: a corked
// stream still tells its pid, and one without a usable pid still counts as running.
TEST(ScalarProperty, InputAndPid) {
    struct Case {
        const char* name;
        RecordingStream stream;
        std::optional<std::uint32_t> running;
        std::optional<std::uint32_t> pid;
    };
    // Running needs an uncorked stream and a listed source of kind input; an output's monitor, no
    // source and the unlisted index 77 all give 0, not an absent value. For the pid, "12ab" fails
    // because characters remain after 12, and "99999999999" because it exceeds 32 bits. "-2" is
    // accepted and appears as 0xFFFFFFFE, its two's complement form.
    const Case cases[] = {
        {"recording", recordingStream(0, "100", "a", "a"), 1, 100},
        {"corked", recordingStream(0, "100", "a", "a", true), 0, 100},
        {"recording an output's monitor", recordingFrom(recordingStream(0, "100", "a", "a"), outputMonitor), 0, 100},
        {"not yet linked to a source", recordingFrom(recordingStream(0, "100", "a", "a"), noSource), 0, 100},
        {"a source the reading did not list", recordingFrom(recordingStream(0, "100", "a", "a"), 77), 0, 100},
        {"no pid property", recordingStream(0, std::nullopt, "a", "a"), 1, std::nullopt},
        {"not a number", recordingStream(0, "12ab", "a", "a"), 1, std::nullopt},
        {"empty", recordingStream(0, "", "a", "a"), 1, std::nullopt},
        {"out of range", recordingStream(0, "99999999999", "a", "a"), 1, std::nullopt},
        {"negative", recordingStream(0, "-2", "a", "a"), 1, 0xFFFFFFFEu},
    };
    for (const Case& c : cases) {
        const auto streams = processObjectList(snapshotOf({c.stream}));
        ASSERT_EQ(streams.size(), 1u) << c.name;
        EXPECT_EQ(scalarProperty(streams[0], ScalarProperty::isRunningInput), c.running) << c.name;
        EXPECT_EQ(scalarProperty(streams[0], ScalarProperty::processId), c.pid) << c.name;
    }
}

// These streams skip processObjectList, so the identifier comes from the stream's own properties
// alone. An empty application id must not hide the binary.
TEST(BundleID, ApplicationIdElseBinaryElseEmpty) {
    EXPECT_EQ(bundleID(recordingStream(0, "1", "ru.quelt.app", "electron")), "ru.quelt.app");
    EXPECT_EQ(bundleID(recordingStream(0, "1", std::nullopt, "pacat")), "pacat");
    EXPECT_EQ(bundleID(recordingStream(0, "1", "", "arecord")), "arecord");  // empty counts as none
    EXPECT_EQ(bundleID(recordingStream(0, "1", std::nullopt, std::nullopt)), "");
    EXPECT_EQ(bundleID(recordingStream(0, "1", "", "")), "");
}

// The third snapshot does hold a stream, but a corked one, so it is the filter and not an empty
// list that leaves no users.
TEST(CurrentMicUsers, NobodyRecording) {
    EXPECT_THAT(currentMicUsers(std::nullopt), IsEmpty());
    EXPECT_THAT(currentMicUsers(RecordingSnapshot{}), IsEmpty());
    EXPECT_THAT(currentMicUsers(snapshotOf({recordingStream(3, "30", "a", "a", true)})), IsEmpty());
}

// Monitor and microphone recordings alternate, so the two that remain also show that leaving
// streams out keeps the order of the rest.
TEST(CurrentMicUsers, RecordingsOfAnOutputAreNoInput) {
    const RecordingSnapshot snapshot = snapshotOf({
        recordingFrom(recorder(0, 100, "soundtap"), outputMonitor),  // what the computer plays
        recorder(1, 200, "ru.example.meter"),                        // a level meter of the microphone
        recordingFrom(recorder(2, 300, "ru.example.mixer"), outputMonitor),
        recordingFrom(recorder(3, 400, "ru.example.caller"), microphone),
    });
    EXPECT_THAT(currentMicUsers(snapshot),
                ElementsAre(MicUser{200, "ru.example.meter"}, MicUser{400, "ru.example.caller"}));
}

// Six streams give four users: the corked one is left out, and the last joins the first through
// pid 200. A missing pid or identifier spoils only its own entry, and the text "-2" survives the
// trip through the unsigned value as -2.
TEST(CurrentMicUsers, EachFailureStaysWithItsProcess) {
    const RecordingSnapshot snapshot = snapshotOf({
        recorder(0, 200, "ru.example.b"), recordingStream(1, "210", "x", "x", true),  // corked: left out
        recordingStream(2, std::nullopt, "ru.example.c", "x"),                        // no pid: -1
        recordingStream(3, "240", std::nullopt, std::nullopt),                        // no bundle identifier
        recordingStream(4, "-2", "a", std::nullopt),                                  // taken as it comes
        recorder(5, 200, "ru.example.b"),  // a second stream of the same process: no second user
    });
    EXPECT_THAT(currentMicUsers(snapshot), ElementsAre(MicUser{200, "ru.example.b"}, MicUser{-1, "ru.example.c"},
                                                       MicUser{240, ""}, MicUser{-2, "a"}));
}

// One user per process: streams of one pid are one user, in the place of its first stream;
// streams without a pid are one user per client, and one each without a client either.
TEST(CurrentMicUsers, OneUserPerProcess) {
    struct Case {
        const char* name;
        std::vector<RecordingStream> streams;
        std::vector<MicUser> expected;
    };
    // The binary is the only property set, so the resulting identifier is that text and the pid is
    // -1.
    const auto noPid = [](std::uint32_t index, const char* binary) {
        return recordingStream(index, std::nullopt, std::nullopt, binary);
    };
    // A shared pid merges streams even across clients 7 and 8. Without pids the client index
    // decides, though no clients are passed to snapshotOf here: 9 and 9 merge, 9 and 10 do not.
    // Two streams without any client must stay apart, since having no client in common proves
    // nothing. The corked stream is dropped before merging, so it neither adds a user nor blocks
    // the recording one.
    const std::vector<Case> cases = {
        {"two streams of one process", {recorder(0, 100, "a"), recorder(1, 100, "a")}, {{100, "a"}}},
        {"two processes of one application", {recorder(0, 100, "a"), recorder(1, 101, "a")}, {{100, "a"}, {101, "a"}}},
        {"one process on two clients (one connection per stream)",
         {ofClient(recorder(0, 100, "a"), 7), ofClient(recorder(1, 100, "a"), 8)},
         {{100, "a"}}},
        {"the process's place is its first stream's",
         {recorder(0, 100, "a"), recorder(1, 50, "b"), recorder(2, 100, "a")},
         {{100, "a"}, {50, "b"}}},
        {"a later stream names the application the first did not",
         {recordingStream(0, "100", std::nullopt, std::nullopt), recorder(1, 100, "a")},
         {{100, "a"}}},
        {"a corked stream beside a recording one",
         {recordingStream(0, "100", "a", "a", true), recorder(1, 100, "a")},
         {{100, "a"}}},
        {"no pid, one client", {ofClient(noPid(0, "x"), 9), ofClient(noPid(1, "x"), 9)}, {{-1, "x"}}},
        {"no pid, two clients", {ofClient(noPid(0, "x"), 9), ofClient(noPid(1, "x"), 10)}, {{-1, "x"}, {-1, "x"}}},
        {"no pid, no client", {noPid(0, "x"), noPid(1, "x")}, {{-1, "x"}, {-1, "x"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(currentMicUsers(snapshotOf(c.streams)), c.expected) << c.name;
    }
}

}  // namespace
