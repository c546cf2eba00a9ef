/*
 * Runs a private PulseAudio server in its own runtime directory and points client programs at its
 * socket. The caller puts the result of makePrivateRuntimeDir into server.runtimeDir before
 * startPulseServer, since the environment of server and clients is built from it.
 * removePulseServer ends the sequence by stopping the process and deleting the directory.
 */
#include "earwatch/testing/pulse-server.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

std::string makePrivateRuntimeDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp, so the socket path built from this
    // stays absolute.
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/earwatch-pulse-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return {};
    ::chmod(buffer.data(), 0700);
    return buffer.data();
}

std::map<std::string, std::optional<std::string>> pulseClientEnvironment(const std::string& runtimeDir) {
    return {
        {"XDG_RUNTIME_DIR", runtimeDir},
        {"HOME", runtimeDir},
        {"PULSE_SERVER", "unix:" + runtimeDir + "/pulse/native"},
        {"PULSE_RUNTIME_PATH", std::nullopt},
        {"PULSE_STATE_PATH", std::nullopt},
        {"PULSE_CONFIG_PATH", std::nullopt},
        {"PULSE_COOKIE", std::nullopt},
        {"DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
    };
}

bool startPulseServer(PulseServer& server, std::chrono::milliseconds window) {
    auto environment = pulseClientEnvironment(server.runtimeDir);
    // The variable tells clients where to connect; this process is the server that creates the
    // socket, so it runs without it.
    environment["PULSE_SERVER"] = std::nullopt;
    const std::optional<ChildProcess> process = startChild(ChildCommand{
        .argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                 "--load=module-native-protocol-unix",
                 "--load=module-null-sink sink_name=" + server.sinkName + " rate=48000"},
        .environment = environment,
    });
    if (!process) return false;
    server.process = *process;

    const auto deadline = std::chrono::steady_clock::now() + window;
    while (std::chrono::steady_clock::now() < deadline) {
        // The zero window reaps a server that has already died, so a failed start is reported at
        // once and not after the whole window.
        if (!isRunning(server.process) || waitExitWithin(server.process, std::chrono::milliseconds(0))) return false;
        const std::optional<ChildResult> sinks = runChild(
            ChildCommand{.argv = {"pactl", "list", "short", "sinks"}, .environment = pulseClientEnvironment(server.runtimeDir)},
            std::chrono::seconds(5));
        // A live process may not have its socket or sink ready yet; a successful listing that
        // names the sink shows both are.
        if (sinks && sinks->status == 0 && sinks->output.find(server.sinkName) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stopPulseServer(server, SIGKILL);
    return false;
}

void stopPulseServer(PulseServer& server, int signal) {
    stopChild(server.process, signal);
}

void removePulseServer(PulseServer& server) {
    stopPulseServer(server);
    // An empty path means no directory was made. The server is stopped first so that it no longer
    // writes into the tree being deleted.
    if (!server.runtimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(server.runtimeDir, ignored);
    }
}

std::optional<ChildProcess> startRecorder(const PulseServer& server) {
    return startChild(ChildCommand{
        .argv = {"parec", "--device=" + server.sinkName + ".monitor", "--latency-msec=100"},
        .environment = pulseClientEnvironment(server.runtimeDir),
    });
}
