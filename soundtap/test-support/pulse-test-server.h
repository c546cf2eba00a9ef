#pragma once
// A private PulseAudio server for one test: its own home and runtime folder (mode 0700), a null
// sink when asked, ended by its pid. Clients find it through the environment it hands out.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "soundtap/test-support/child-process.h"

struct PulseTestServer {
    std::filesystem::path home;        // private folder, removed when the server is stopped
    std::filesystem::path runtimeDir;  // home/run
    ChildProcess process;
};

// A private folder with a runtime folder but no server: clients find nothing to connect to.
PulseTestServer makeServerFolder();

// Starts the server with the native protocol and, if named, a 48 kHz null sink; waits until
// clients can see it (and the sink). Absent when it does not come up.
std::optional<PulseTestServer> startPulseServer(const std::optional<std::string>& sinkName);
void stopPulseServer(PulseTestServer& server);

// The environment for clients of this server (and for the server itself).
std::vector<std::string> clientEnvironment(const PulseTestServer& server);

// Runs pactl against the server; its exit status, or absent if it did not finish in time.
std::optional<int> runPactl(const PulseTestServer& server, const std::vector<std::string>& arguments,
                            std::string* output = nullptr);

// Plays `seconds` of a stereo float tone, `leftHz` on the left and `rightHz` on the right, into the
// sink from the server's own sample cache, so that no client can underrun and leave gaps in it.
// Returns once the playback has begun.
bool playCachedTone(const PulseTestServer& server, const std::string& sinkName, double leftHz, double rightHz,
                    double seconds);

// Plays `seconds` of a stereo float tone, `leftHz` on the left and `rightHz` on the right, into the
// sink at low latency (sox piped into pacat). The player runs on; stop it with stopChild.
std::optional<ChildProcess> playTone(const PulseTestServer& server, const std::string& sinkName, double leftHz,
                                     double rightHz, double seconds);
