#include "testing/audio-server.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <thread>

#include "testing/temp-folder.h"

namespace {

using namespace std::chrono_literals;

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
}

std::string socketPath(const AudioServer& server) { return (server.runtimeDir / "pulse" / "native").string(); }

// The server's own environment: the clients' without the pointer to its socket.
std::map<std::string, std::optional<std::string>> serverEnvironment(const AudioServer& server) {
    auto environment = audioClientEnvironment(server);
    environment.erase("PULSE_SERVER");
    return environment;
}

ChildCommand pulseAudioCommand(const AudioServer& server) {
    ChildCommand command{
        .argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-native-protocol-unix"},
        .environment = serverEnvironment(server),
        .inheritEnvironment = false,
    };
    if (!server.sharedMemory) command.argv.push_back("--disable-shm=yes");
    if (server.sinkName)
        command.argv.push_back("--load=module-null-sink sink_name=" + *server.sinkName + " rate=48000");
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

[[nodiscard]] bool writeFile(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path);
    file << text;
    return !error && file.good();
}

[[nodiscard]] bool writeSessionManagerSettings(const AudioServer& server) {
    const std::filesystem::path settings = server.home / "config" / "wireplumber";
    return writeFile(settings / "main.lua.d" / "60-private-server.lua", sessionManagerMain) &&
           writeFile(settings / "bluetooth.lua.d" / "60-private-server.lua", sessionManagerBluetooth);
}

// A daemon of PipeWire's, in the server's environment; its chatter about D-Bus goes nowhere.
ChildCommand pipeWireCommand(const AudioServer& server, std::string program) {
    return ChildCommand{
        .argv = {std::move(program)}, .environment = serverEnvironment(server), .inheritEnvironment = false};
}

// The daemon and its session manager, before the pulse server; false when the daemon's socket does
// not appear in time.
[[nodiscard]] bool startPipeWireCompanions(AudioServer& server, std::chrono::steady_clock::time_point deadline) {
    const std::filesystem::path socket = server.runtimeDir / "pipewire-0";
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);  // left by a daemon that was killed
    std::filesystem::remove(server.runtimeDir / "pipewire-0.lock", ignored);
    if (!writeSessionManagerSettings(server)) return false;
    std::optional<ChildProcess> daemon = startChild(pipeWireCommand(server, "pipewire"));
    if (!daemon) return false;
    server.companions.push_back(std::move(*daemon));
    while (!std::filesystem::exists(socket)) {
        if (std::chrono::steady_clock::now() >= deadline || waitExitWithin(server.companions.front(), 0ms))
            return false;
        std::this_thread::sleep_for(10ms);
    }
    std::optional<ChildProcess> manager = startChild(pipeWireCommand(server, "wireplumber"));
    if (!manager) return false;
    server.companions.push_back(std::move(*manager));
    return true;
}

// The server's default sink once it is one that the server lists: the session manager names its
// "Dummy Output" the default a moment after the pulse server answers.
[[nodiscard]] std::optional<std::string> listedDefaultSink(const AudioServer& server) {
    std::string name;
    std::string sinks;
    if (runPactl(server, {"get-default-sink"}, &name) != 0 || runPactl(server, {"list", "short", "sinks"}, &sinks) != 0)
        return std::nullopt;
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    if (name.empty() || sinks.find("\t" + name + "\t") == std::string::npos) return std::nullopt;
    return name;
}

// The null sink is the pulse server's module, as on PulseAudio, so that tests can remove it the
// same way on both. It is made the default at once rather than whenever the session manager gets
// to it; the name can take a moment to be known after the module has loaded. Without a sink of
// the test's own, the wait is for the session manager's default.
[[nodiscard]] bool settlePipeWireSink(const AudioServer& server, std::chrono::steady_clock::time_point deadline) {
    if (server.sinkName && runPactl(server, {"load-module", "module-null-sink", "sink_name=" + *server.sinkName,
                                             "rate=48000", "channels=2"}) != 0) {
        return false;
    }
    for (;;) {
        if (server.sinkName) (void)runPactl(server, {"set-default-sink", *server.sinkName});  // the check is next
        const auto current = listedDefaultSink(server);
        if (current && (!server.sinkName || current == server.sinkName)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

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
    std::string sinks;
    if (runPactl(server, {"list", "short", "sinks"}, &sinks) != 0) return false;
    if (server.kind == AudioServerKind::pipeWire) return true;  // its sink comes afterwards
    return !server.sinkName || sinks.find(*server.sinkName) != std::string::npos;
}

std::string synthesis(double leftHz, double rightHz, double seconds) {
    return "synth " + std::to_string(seconds) + " sine " + std::to_string(leftHz) + " sine " + std::to_string(rightHz) +
           " vol 0.5";
}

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
    return "?";
}

std::optional<AudioServerKind> audioServerKindNamed(std::string_view name) {
    if (name == "pulseaudio") return AudioServerKind::pulseAudio;
    if (name == "pipewire") return AudioServerKind::pipeWire;
    return std::nullopt;
}

AudioServer makeAudioServerFolder(AudioServerKind kind) {
    AudioServer server;
    server.kind = kind;
    server.home = makeTemporaryFolder("quelt-audio");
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
    const std::string printed = readAllWithin(child->outputFd, 10s);
    if (output != nullptr) *output = printed;
    const std::optional<ChildExit> end = waitExitWithin(*child, 10s);
    stopChild(*child);
    if (!end || !end->exited) return std::nullopt;
    return end->status;
}

bool startAudioServer(AudioServer& server, std::chrono::milliseconds window) {
    if (server.home.empty()) return false;
    const auto deadline = std::chrono::steady_clock::now() + window;
    if (server.kind == AudioServerKind::pipeWire && !startPipeWireCompanions(server, deadline)) {
        stopAudioServer(server, SIGKILL);
        return false;
    }
    std::optional<ChildProcess> child = startChild(serverCommand(server));
    if (!child) {
        stopAudioServer(server, SIGKILL);
        return false;
    }
    server.process = std::move(*child);
    while (!serverAnswers(server)) {
        if (std::chrono::steady_clock::now() >= deadline || waitExitWithin(server.process, 0ms)) {
            stopAudioServer(server, SIGKILL);
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    if (server.kind == AudioServerKind::pipeWire && !settlePipeWireSink(server, deadline)) {
        stopAudioServer(server, SIGKILL);
        return false;
    }
    return true;
}

void stopAudioServer(AudioServer& server, int signal) {
    stopChild(server.process, signal);
    // The session manager before the daemon it works for.
    for (auto companion = server.companions.rbegin(); companion != server.companions.rend(); ++companion) {
        stopChild(*companion, signal);
    }
    server.companions.clear();
}

void removeAudioServer(AudioServer& server) {
    stopAudioServer(server);
    std::error_code ignored;
    if (!server.home.empty()) std::filesystem::remove_all(server.home, ignored);
    server.home.clear();
}

std::optional<ChildProcess> startRecorder(const AudioServer& server) {
    return startChild(
        quietClient(server, {"parec", "--device=" + server.sinkName.value_or("") + ".monitor", "--latency-msec=100"}));
}

std::optional<ChildProcess> startNativeRecorder(const AudioServer& server) {
    return startChild(quietClient(server, {"pw-record", "--target", server.sinkName.value_or(""), "/dev/null"}));
}

bool playCachedTone(const AudioServer& server, const std::string& sinkName, double leftHz, double rightHz,
                    double seconds) {
    const std::string file = (server.home / "tone.wav").string();
    const std::string script =
        "sox -n -r 48000 -c 2 -e floating-point -b 32 " + file + " " + synthesis(leftHz, rightHz, seconds);
    std::optional<ChildProcess> sox = startChild(quietClient(server, {"/bin/sh", "-c", script}));
    if (!sox) return false;
    const std::optional<ChildExit> made = waitExitWithin(*sox, 20s);
    stopChild(*sox);
    return made && made->exited && made->status == 0 && runPactl(server, {"upload-sample", file, "tone"}) == 0 &&
           runPactl(server, {"play-sample", "tone", sinkName}) == 0;
}

std::optional<ChildProcess> playTone(const AudioServer& server, const std::string& sinkName, double leftHz,
                                     double rightHz, double seconds) {
    const std::string script =
        "sox -n -r 48000 -c 2 -e floating-point -b 32 -t raw - " + synthesis(leftHz, rightHz, seconds) +
        " | pacat --latency-msec=20 --format=float32le --rate=48000 --channels=2 --device=" + sinkName;
    return startChild(quietClient(server, {"/bin/sh", "-c", script}));
}
