/*
 * Brings up a private PulseAudio or PipeWire server in a temporary folder and runs recorders,
 * players and pactl against it. The caller makes the folder first, then startAudioServer runs
 * bringUp, which for PipeWire starts the daemon and session manager before the pulse server and
 * sets up the devices after it. Readiness is found by polling, through the socket file and pactl
 * listings, against one deadline shared by the steps. Errors travel up as text, and a failed start
 * stops whatever was already running. The folder outlives a stop and goes only with
 * removeAudioServer.
 */
#include "testing/audio-server.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <thread>

#include "common/system-error.h"
#include "testing/temp-folder.h"

namespace {

using namespace std::chrono_literals;

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
}

// Where the native protocol puts its socket below XDG_RUNTIME_DIR. Clients get this path in
// PULSE_SERVER, so it must agree with the runtime folder the server is given.
std::string socketPath(const AudioServer& server) { return (server.runtimeDir / "pulse" / "native").string(); }

// The server's own environment: the clients' without the pointer to its socket.
std::map<std::string, std::optional<std::string>> serverEnvironment(const AudioServer& server) {
    auto environment = audioClientEnvironment(server);
    environment.erase("PULSE_SERVER");
    return environment;
}

// With -n the packaged startup script is skipped, so the modules named here are the ones loaded at
// start. The negative idle time keeps the server up while no client is connected.
ChildCommand pulseAudioCommand(const AudioServer& server) {
    ChildCommand command{
        .argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-native-protocol-unix"},
        .environment = serverEnvironment(server),
        .inheritEnvironment = false,
    };
    if (!server.sharedMemory) command.argv.push_back("--disable-shm=yes");
    if (server.sinkName)
        command.argv.push_back("--load=module-null-sink sink_name=" + *server.sinkName + " rate=48000");
    if (server.sourceName)
        command.argv.push_back("--load=module-null-source source_name=" + *server.sourceName + " rate=48000");
    // Its warnings (running as root, no D-Bus) are of no interest; a pipe nobody reads could fill.
    return command;
}

// Loaded after the packaged settings and before the packaged "enable all": the session manager's
// users of D-Bus and of hardware (sound cards, cameras, Bluetooth, the portal) stay off, so that it
// runs as root without a desktop session.
constexpr std::string_view sessionManagerMain =
    "alsa_monitor.enabled = false\n"
    "v4l2_monitor.enabled = false\n"
    "libcamera_monitor.enabled = false\n"
    "default_access.properties[\"enable-flatpak-portal\"] = false\n";
constexpr std::string_view sessionManagerBluetooth =
    "bluez_monitor.enabled = false\n"
    "bluez_monitor.properties[\"with-logind\"] = false\n";

using Outcome = std::expected<void, std::string>;

[[nodiscard]] Outcome writeFile(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected("create " + path.parent_path().string() + ": " + error.message());
    std::ofstream file(path);
    file << text;
    // This catches a failed open as well: writing to a stream that did not open does nothing and
    // leaves it in the failed state.
    if (!file.good()) return std::unexpected(systemErrorText("write " + path.string()));
    return {};
}

[[nodiscard]] Outcome writeSessionManagerSettings(const AudioServer& server) {
    // Must match XDG_CONFIG_HOME in audioClientEnvironment, which is home/config, or the session
    // manager would not find these settings.
    const std::filesystem::path settings = server.home / "config" / "wireplumber";
    if (Outcome written = writeFile(settings / "main.lua.d" / "60-private-server.lua", sessionManagerMain); !written)
        return written;
    return writeFile(settings / "bluetooth.lua.d" / "60-private-server.lua", sessionManagerBluetooth);
}

// A daemon of PipeWire's, in the server's environment; its chatter about D-Bus goes nowhere.
ChildCommand pipeWireCommand(const AudioServer& server, std::string program) {
    return ChildCommand{
        .argv = {std::move(program)}, .environment = serverEnvironment(server), .inheritEnvironment = false};
}

// Starts the child into `into`.
[[nodiscard]] Outcome startInto(std::vector<ChildProcess>& into, const ChildCommand& command) {
    std::expected<ChildProcess, std::string> child = spawnChild(command);
    if (!child) return std::unexpected(child.error());
    // Added only after a successful start, so a failure leaves `into` as it was.
    into.push_back(std::move(*child));
    return {};
}

// "… within N ms", or "… (it ended: …)" when the process is gone.
std::string notInTime(std::string_view what, ChildProcess& process, std::chrono::milliseconds window) {
    // A zero wait only asks whether the process has ended. The result reads like "no pipewire
    // socket within 5000 ms" or "no pipewire socket: the process ended, status 1". `window` serves
    // the message alone; no further time is spent here.
    const std::optional<ChildExit> end = waitExitWithin(process, 0ms);
    if (!end) return std::string{what} + " within " + std::to_string(window.count()) + " ms";
    return std::string{what} + ": the process ended, " + (end->exited ? "status " : "signal ") +
           std::to_string(end->status);
}

// The daemon and its session manager, before the pulse server.
[[nodiscard]] Outcome startPipeWireCompanions(AudioServer& server, std::chrono::steady_clock::time_point deadline,
                                              std::chrono::milliseconds window) {
    const std::filesystem::path socket = server.runtimeDir / "pipewire-0";
    std::error_code ignored;
    // A leftover socket would satisfy the loop below before the new daemon had made its own.
    std::filesystem::remove(socket, ignored);  // left by a daemon that was killed
    std::filesystem::remove(server.runtimeDir / "pipewire-0.lock", ignored);
    if (Outcome written = writeSessionManagerSettings(server); !written) return written;
    if (Outcome started = startInto(server.companions, pipeWireCommand(server, "pipewire")); !started) return started;
    while (!std::filesystem::exists(socket)) {
        // front() is the daemon just started, provided `companions` was empty on entry;
        // stopAudioServer leaves it so.
        if (std::chrono::steady_clock::now() >= deadline || waitExitWithin(server.companions.front(), 0ms))
            return std::unexpected(notInTime("no pipewire socket", server.companions.front(), window));
        std::this_thread::sleep_for(10ms);
    }
    // Started only once the socket exists, since the session manager is a client of the daemon.
    // Its own readiness is not awaited here; settlePipeWireDevices later waits for its effects.
    return startInto(server.companions, pipeWireCommand(server, "wireplumber"));
}

// The server's default sink once it is one that the server lists: the session manager names its
// "Dummy Output" the default a moment after the pulse server answers.
[[nodiscard]] std::optional<std::string> listedDefaultSink(const AudioServer& server) {
    std::string name;
    std::string sinks;
    // Two separate calls, so the default may change between them. A name missing from the listing
    // counts as no default, and the caller asks again.
    if (runPactl(server, {"get-default-sink"}, &name) != 0 || runPactl(server, {"list", "short", "sinks"}, &sinks) != 0)
        return std::nullopt;
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    // The tabs make this match a whole column, so "out" is not found in "out2" or "out.monitor".
    if (name.empty() || sinks.find("\t" + name + "\t") == std::string::npos) return std::nullopt;
    return name;
}

// True without a source of the test's own.
[[nodiscard]] bool sourceListed(const AudioServer& server) {
    std::string sources;
    return !server.sourceName || (runPactl(server, {"list", "short", "sources"}, &sources) == 0 &&
                                  sources.find("\t" + *server.sourceName + "\t") != std::string::npos);
}

// pactl with the arguments, or why it failed.
[[nodiscard]] Outcome pactl(const AudioServer& server, const std::vector<std::string>& arguments) {
    const std::optional<int> status = runPactl(server, arguments);
    // An absent status is not equal to 0, so a pactl that did not finish falls through to the
    // error, which tells it apart from a nonzero status.
    if (status == 0) return {};
    std::string command = "pactl";
    for (const std::string& argument : arguments) command += " " + argument;
    return std::unexpected(command + (status ? ": status " + std::to_string(*status) : ": did not finish"));
}

// The null sink (and source) are the pulse server's modules, as on PulseAudio, so that tests can
// remove them the same way on both. The sink is made the default at once rather than whenever the
// session manager gets to it; the name can take a moment to be known after the module has loaded.
// Without a sink of the test's own, the wait is for the session manager's default.
[[nodiscard]] Outcome settlePipeWireDevices(const AudioServer& server, std::chrono::steady_clock::time_point deadline) {
    if (server.sinkName) {
        Outcome loaded = pactl(
            server, {"load-module", "module-null-sink", "sink_name=" + *server.sinkName, "rate=48000", "channels=2"});
        if (!loaded) return loaded;
    }
    if (server.sourceName) {
        // The same null sink module makes the source: the media class turns it into a virtual
        // source, and its name is still passed as sink_name.
        Outcome loaded = pactl(server, {"load-module", "module-null-sink", "media.class=Audio/Source/Virtual",
                                        "sink_name=" + *server.sourceName, "rate=48000", "channels=2"});
        if (!loaded) return loaded;
    }
    for (;;) {
        // Repeated on each pass, because an early attempt may come before the name is known or be
        // overridden by the session manager.
        if (server.sinkName) (void)runPactl(server, {"set-default-sink", *server.sinkName});  // the check is next
        const auto current = listedDefaultSink(server);
        // Without a sink name any listed default will do; with one, the default must be exactly
        // that sink. The source has to be listed in either case.
        if (current && (!server.sinkName || current == server.sinkName) && sourceListed(server)) return {};
        if (std::chrono::steady_clock::now() >= deadline) {
            // Reading sourceName is valid here, as sourceListed returns true when there is none.
            if (!sourceListed(server)) return std::unexpected("the source " + *server.sourceName + " is not listed");
            return std::unexpected("the default sink is " + current.value_or("none") + ", not " +
                                   server.sinkName.value_or("the session manager's"));
        }
        std::this_thread::sleep_for(20ms);
    }
}

// For PipeWire this is only the pulse server; the daemon and session manager are started
// separately as companions.
ChildCommand serverCommand(const AudioServer& server) {
    switch (server.kind) {
    case AudioServerKind::pulseAudio:
        break;
    case AudioServerKind::pipeWire:
        return pipeWireCommand(server, "pipewire-pulse");
    }
    return pulseAudioCommand(server);
}

[[nodiscard]] bool serverAnswers(const AudioServer& server) {
    std::string sources;
    // One listing covers both devices: a sink named "out" shows up as "out.monitor" beside the
    // real sources.
    if (runPactl(server, {"list", "short", "sources"}, &sources) != 0) return false;
    if (server.kind == AudioServerKind::pipeWire) return true;  // its devices come afterwards
    // A sink's monitor is listed with the sources.
    return (!server.sinkName || sources.find(*server.sinkName + ".monitor") != std::string::npos) &&
           (!server.sourceName || sources.find(*server.sourceName) != std::string::npos);
}

std::string synthesis(double leftHz, double rightHz, double seconds) {
    return "synth " + std::to_string(seconds) + " sine " + std::to_string(leftHz) + " sine " + std::to_string(rightHz) +
           " vol 0.5";
}

// For clients whose output nobody reads: with the null device in place of pipes they cannot block
// on a full one. Errors they print are lost, so callers go by the exit status where they need one.
ChildCommand quietClient(const AudioServer& server, std::vector<std::string> argv) {
    ChildCommand command = audioClientCommand(server, std::move(argv));
    command.input = command.output = command.error = ChildStream::devNull;
    return command;
}

}  // namespace

const char* audioServerName(AudioServerKind kind) {
    switch (kind) {
    case AudioServerKind::pulseAudio:
        return "PulseAudio";
    case AudioServerKind::pipeWire:
        return "PipeWire";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// The match is exact and lower case, so the display names from audioServerName, such as
// "PipeWire", are not accepted.
std::optional<AudioServerKind> audioServerKindNamed(std::string_view name) {
    if (name == "pulseaudio") return AudioServerKind::pulseAudio;
    if (name == "pipewire") return AudioServerKind::pipeWire;
    return std::nullopt;
}

AudioServer makeAudioServerFolder(AudioServerKind kind) {
    AudioServer server;
    server.kind = kind;
    server.home = makeTemporaryFolder("quelt-audio");
    // An empty `home` marks the failure; bringUp refuses to start with it and removeAudioServer
    // skips the deletion.
    if (server.home.empty()) return server;
    server.runtimeDir = server.home / "run";
    ::mkdir(server.runtimeDir.c_str(), 0700);
    return server;
}

std::map<std::string, std::optional<std::string>> audioClientEnvironment(const AudioServer& server) {
    return {
        {"PATH", searchPath()},
        {"HOME", server.home.string()},
        {"XDG_RUNTIME_DIR", server.runtimeDir.string()},
        {"XDG_CONFIG_HOME", (server.home / "config").string()},
        {"LANG", "C.UTF-8"},
        {"PULSE_SERVER", "unix:" + socketPath(server)},
    };
}

// All three streams start out as pipes, which the caller has to read or redirect; runPactl and
// quietClient change what they do not want.
ChildCommand audioClientCommand(const AudioServer& server, std::vector<std::string> argv) {
    return ChildCommand{
        .argv = std::move(argv),
        .environment = audioClientEnvironment(server),
        .inheritEnvironment = false,
        .input = ChildStream::pipe,
        .output = ChildStream::pipe,
        .error = ChildStream::pipe,
    };
}

std::optional<int> runPactl(const AudioServer& server, const std::vector<std::string>& arguments, std::string* output) {
    ChildCommand command = audioClientCommand(server, {"pactl"});
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.input = ChildStream::devNull;
    std::optional<ChildProcess> child = startChild(command);
    if (!child) return std::nullopt;
    // Emptied before the wait, since pactl could not finish while its output pipe was full. The
    // text is handed over even when the call then fails, so callers check the status first.
    const std::string printed = readAllWithin(child->outputFd, 10s);
    if (output != nullptr) *output = printed;
    const std::optional<ChildExit> end = waitExitWithin(*child, 10s);
    stopChild(*child);
    if (!end || !end->exited) return std::nullopt;
    return end->status;
}

namespace {

// Starts everything in order of dependence and returns at the first failure without tidying up;
// startAudioServer does that. The deadline is fixed once, so time spent on the companions is
// missing from the wait for the pulse server. It is checked between attempts, so a slow pactl call
// can overrun it.
[[nodiscard]] Outcome bringUp(AudioServer& server, std::chrono::milliseconds window) {
    if (server.home.empty()) return std::unexpected("no folder for the server");
    const auto deadline = std::chrono::steady_clock::now() + window;
    if (server.kind == AudioServerKind::pipeWire) {
        if (Outcome started = startPipeWireCompanions(server, deadline, window); !started) return started;
    }
    std::expected<ChildProcess, std::string> child = spawnChild(serverCommand(server));
    if (!child) return std::unexpected(child.error());
    server.process = std::move(*child);
    while (!serverAnswers(server)) {
        // Asking about the process as well ends the wait early when the server has died.
        if (std::chrono::steady_clock::now() >= deadline || waitExitWithin(server.process, 0ms)) {
            return std::unexpected(notInTime("pactl found no server with its devices", server.process, window));
        }
        std::this_thread::sleep_for(50ms);
    }
    // Only now, because the devices are loaded through pactl, which needs the pulse server to
    // answer.
    if (server.kind == AudioServerKind::pipeWire) return settlePipeWireDevices(server, deadline);
    return {};
}

}  // namespace

std::expected<void, std::string> startAudioServer(AudioServer& server, std::chrono::milliseconds window) {
    Outcome started = bringUp(server, window);
    if (!started) {
        // Killed outright, as nothing of a failed start is worth an orderly end. The folder stays,
        // so the caller can still look into it or start again.
        stopAudioServer(server, SIGKILL);
        return std::unexpected(std::string{audioServerName(server.kind)} + ": " + started.error());
    }
    return {};
}

void stopAudioServer(AudioServer& server, int signal) {
    // The pulse server goes first, being a client of the daemon among the companions. Walking
    // those backwards ends them in the reverse of their starting order.
    stopChild(server.process, signal);
    // The session manager before the daemon it works for.
    for (auto companion = server.companions.rbegin(); companion != server.companions.rend(); ++companion) {
        stopChild(*companion, signal);
    }
    // An empty list is what the next start relies on when it takes the first companion for the
    // daemon.
    server.companions.clear();
}

// Stops before deleting, so that no server is still using the folder. Clearing `home` means a
// second call deletes nothing, and the same object cannot be started again without a new folder.
void removeAudioServer(AudioServer& server) {
    stopAudioServer(server);
    std::error_code ignored;
    if (!server.home.empty()) std::filesystem::remove_all(server.home, ignored);
    server.home.clear();
}

// The recording itself is discarded, since parec writes to its standard output and that is the
// null device. What remains is a client that keeps the source in use until it is stopped.
std::expected<ChildProcess, std::string> startRecorder(const AudioServer& server, const std::string& source) {
    return spawnChild(quietClient(server, {"parec", "--device=" + source, "--latency-msec=100"}));
}

// pw-record talks to the PipeWire daemon directly and finds it through the runtime folder, not
// PULSE_SERVER, so this needs the PipeWire kind of server.
std::expected<ChildProcess, std::string> startNativeRecorder(const AudioServer& server, const std::string& source) {
    return spawnChild(quietClient(server, {"pw-record", "--target", source, "/dev/null"}));
}

std::expected<void, std::string> playCachedTone(const AudioServer& server, const std::string& sinkName, double leftHz,
                                                double rightHz, double seconds) {
    const std::string file = (server.home / "tone.wav").string();
    const std::string script =
        "sox -n -r 48000 -c 2 -e floating-point -b 32 " + file + " " + synthesis(leftHz, rightHz, seconds);
    std::expected<ChildProcess, std::string> sox = spawnChild(quietClient(server, {"/bin/sh", "-c", script}));
    if (!sox) return std::unexpected(sox.error());
    // The file must be complete before it is uploaded. On a timeout stopChild ends the shell and
    // sox together, and the missing exit status is reported as a failure.
    const std::optional<ChildExit> made = waitExitWithin(*sox, 20s);
    stopChild(*sox);
    if (!made || !made->exited || made->status != 0) return std::unexpected("sox did not make " + file);
    if (Outcome uploaded = pactl(server, {"upload-sample", file, "tone"}); !uploaded) return uploaded;
    // Play requests go by the cache name "tone", not by the file. pactl returns once the request
    // is accepted, so success does not mean the tone has finished.
    return pactl(server, {"play-sample", "tone", sinkName});
}

std::optional<ChildProcess> playTone(const AudioServer& server, const std::string& sinkName, double leftHz,
                                     double rightHz, double seconds) {
    const std::string script =
        "sox -n -r 48000 -c 2 -e floating-point -b 32 -t raw - " + synthesis(leftHz, rightHz, seconds) +
        " | pacat --latency-msec=20 --format=float32le --rate=48000 --channels=2 --device=" + sinkName;
    // The pipeline runs under a shell, and the returned child is that shell. The server must stay
    // up while it plays, and the caller owns the child and has to stop it.
    return startChild(quietClient(server, {"/bin/sh", "-c", script}));
}
