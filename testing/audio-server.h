#pragma once
// A private audio server for end-to-end tests and benchmarks: its own home and runtime folder
// (mode 0700), clients that find it (and nothing else) through the environment it hands out,
// stopped by its pid. And the audio clients the tests run against it.

#include <chrono>
#include <csignal>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/child-process.h"

// Which server runs; each offers the native PulseAudio protocol to clients. PipeWire runs as a
// desktop runs it (the daemon, WirePlumber, and pipewire-pulse for libpulse clients), without a
// desktop session or D-Bus.
enum class AudioServerKind { pulseAudio, pipeWire };

// "PulseAudio" or "PipeWire", for test names and messages.
[[nodiscard]] const char* audioServerName(AudioServerKind kind);

// The kind a command line names: "pulseaudio" or "pipewire".
[[nodiscard]] std::optional<AudioServerKind> audioServerKindNamed(std::string_view name);

// For test output.
inline void PrintTo(AudioServerKind kind, std::ostream* out) { *out << audioServerName(kind); }

struct AudioServer {
    AudioServerKind kind = AudioServerKind::pulseAudio;
    std::filesystem::path home;             // private folder, removed by removeAudioServer
    std::filesystem::path runtimeDir;       // home/run: the server's socket is in here
    std::optional<std::string> sinkName;    // a 48 kHz null sink of this name, the default, when set
    std::optional<std::string> sourceName;  // a 48 kHz silent input source of this name, when set
    bool sharedMemory = true;               // false: clients get their audio through the socket only
    ChildProcess process;                   // the server clients talk to (pipewire-pulse); pid -1 while stopped
    std::vector<ChildProcess> companions;   // PipeWire's daemon and session manager, started before it
};

// A private folder for a server, none started: clients find nothing to connect to. The home is
// empty when the folder cannot be made.
[[nodiscard]] AudioServer makeAudioServerFolder(AudioServerKind kind = AudioServerKind::pulseAudio);

// Starts (or starts again) the server in its folder and waits until clients see it and its devices
// (on PipeWire without a sink of the test's own, the session manager's default "Dummy Output").
// The input source is PulseAudio's null source, or on PipeWire a virtual source (a null sink of
// class Audio/Source/Virtual). When it does not come up within the window: why, with nothing left
// running.
[[nodiscard]] std::expected<void, std::string> startAudioServer(
    AudioServer& server, std::chrono::milliseconds window = std::chrono::seconds(20));

// For benchmarks: a started server of the kind with a 48 kHz null sink of that name as the default;
// absent, and why on standard error, when it did not come up.
[[nodiscard]] std::optional<AudioServer> startServerWithSink(AudioServerKind kind, const std::string& sinkName);

// Ends the server (on PipeWire all three processes) with the signal; its folder stays, so it can be
// started again.
void stopAudioServer(AudioServer& server, int signal = SIGTERM);

// Stops the server and removes its folder.
void removeAudioServer(AudioServer& server);

// The environment of the server's clients (nothing inherited but PATH).
[[nodiscard]] std::map<std::string, std::optional<std::string>> audioClientEnvironment(const AudioServer& server);

// A command for a client of the server, in the client environment; every stream a pipe.
[[nodiscard]] ChildCommand audioClientCommand(const AudioServer& server, std::vector<std::string> argv);

// Runs pactl against the server; its exit status, or absent if it did not finish in time.
[[nodiscard]] std::optional<int> runPactl(const AudioServer& server, const std::vector<std::string>& arguments,
                                          std::string* output = nullptr);

// A `parec` client recording the source (an input, or "<sink>.monitor"), its data thrown away.
[[nodiscard]] std::expected<ChildProcess, std::string> startRecorder(const AudioServer& server,
                                                                     const std::string& source);

// A native PipeWire recorder (`pw-record`) on the source, its data thrown away; PipeWire only.
[[nodiscard]] std::expected<ChildProcess, std::string> startNativeRecorder(const AudioServer& server,
                                                                           const std::string& source);

// Plays `seconds` of a stereo float tone, `leftHz` on the left and `rightHz` on the right, into the
// sink from the server's own sample cache, so that no client can underrun and leave gaps in it.
// Returns once the playback has begun, or why it could not begin.
[[nodiscard]] std::expected<void, std::string> playCachedTone(const AudioServer& server, const std::string& sinkName,
                                                              double leftHz, double rightHz, double seconds);

// Plays `seconds` of a stereo float tone, `leftHz` on the left and `rightHz` on the right, into the
// sink (sox piped into pacat), at low latency unless another is given. The player runs on; stop it
// with stopChild.
[[nodiscard]] std::optional<ChildProcess> playTone(const AudioServer& server, const std::string& sinkName,
                                                   double leftHz, double rightHz, double seconds,
                                                   int latencyMilliseconds = 20);

// The period the audio graph runs in now, in seconds. PulseAudio: the configured latency of the
// server's sink (its shortest client request, else its longest). PipeWire: the shortest latency a
// running node asks for, within the server's quantum limits (a forced quantum wins; without any
// request, the default quantum). Absent when the server could not be read.
[[nodiscard]] std::optional<double> graphPeriodSeconds(const AudioServer& server);

// PipeWire: the latency ("node.latency") that the running node of the application asks for, in
// seconds; absent when no such node runs or asks for one.
[[nodiscard]] std::optional<double> nodeLatencySeconds(const AudioServer& server, const std::string& applicationName);
