#include "testing/audio-server.h"

#include <cstdlib>
#include <sys/stat.h>
#include <thread>

#include "testing/temp-folder.h"

namespace {

using namespace std::chrono_literals;

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
}

std::string socketPath(const AudioServer& server) {
    return (server.runtimeDir / "pulse" / "native").string();
}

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
    if (server.sinkName) command.argv.push_back("--load=module-null-sink sink_name=" + *server.sinkName + " rate=48000");
    // Its warnings (running as root, no D-Bus) are of no interest; a pipe nobody reads could fill.
    return command;
}

ChildCommand serverCommand(const AudioServer& server) {
    switch (server.kind) {
    case AudioServerKind::pulseAudio:
        break;
    }
    return pulseAudioCommand(server);
}

bool serverAnswers(const AudioServer& server) {
    std::string sinks;
    if (runPactl(server, {"list", "short", "sinks"}, &sinks) != 0) return false;
    return !server.sinkName || sinks.find(*server.sinkName) != std::string::npos;
}

std::string synthesis(double leftHz, double rightHz, double seconds) {
    return "synth " + std::to_string(seconds) + " sine " + std::to_string(leftHz) + " sine " +
           std::to_string(rightHz) + " vol 0.5";
}

ChildCommand quietClient(const AudioServer& server, std::vector<std::string> argv) {
    ChildCommand command = audioClientCommand(server, std::move(argv));
    command.input = command.output = command.error = ChildStream::devNull;
    return command;
}

}  // namespace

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

std::optional<int> runPactl(const AudioServer& server, const std::vector<std::string>& arguments,
                            std::string* output) {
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
    std::optional<ChildProcess> child = startChild(serverCommand(server));
    if (!child) return false;
    server.process = std::move(*child);
    const auto deadline = std::chrono::steady_clock::now() + window;
    while (!serverAnswers(server)) {
        if (std::chrono::steady_clock::now() >= deadline || waitExitWithin(server.process, 0ms)) {
            stopAudioServer(server, SIGKILL);
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

void stopAudioServer(AudioServer& server, int signal) {
    stopChild(server.process, signal);
}

void removeAudioServer(AudioServer& server) {
    stopAudioServer(server);
    std::error_code ignored;
    if (!server.home.empty()) std::filesystem::remove_all(server.home, ignored);
    server.home.clear();
}

std::optional<ChildProcess> startRecorder(const AudioServer& server) {
    return startChild(quietClient(
        server, {"parec", "--device=" + server.sinkName.value_or("") + ".monitor", "--latency-msec=100"}));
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
