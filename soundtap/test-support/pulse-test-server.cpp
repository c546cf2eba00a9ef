/*
 * Runs a PulseAudio daemon inside a temporary folder and drives it through command-line clients.
 * startPulseServer makes the folder, spawns the daemon and polls it through runPactl until a sink
 * listing succeeds. Daemon and clients get the same environment from clientEnvironment, and the
 * shared runtime folder in it is how they meet. The tone players need a server that is already up
 * and a sink it knows; stopPulseServer ends the daemon and then deletes the folder.
 */
#include "soundtap/test-support/pulse-test-server.h"

#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/local/bin:/usr/bin:/bin";
}

// Without a sink name a successful listing is enough. With one, the name may appear anywhere in
// the listing, so "out" would also be found in "out2".
bool serverAnswers(const PulseTestServer& server, const std::optional<std::string>& sinkName) {
    std::string sinks;
    if (runPactl(server, {"list", "short", "sinks"}, &sinks) != 0) return false;
    return !sinkName || sinks.find(*sinkName) != std::string::npos;
}

}  // namespace

PulseTestServer makeServerFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "soundtap-test-XXXXXX").string();
    PulseTestServer server;
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string. On failure
    // `home` stays empty, which is how startPulseServer notices.
    if (!mkdtemp(pattern.data())) return server;
    server.home = pattern;
    server.runtimeDir = server.home / "run";
    mkdir(server.runtimeDir.c_str(), 0700);
    return server;
}

std::vector<std::string> clientEnvironment(const PulseTestServer& server) {
    return {"PATH=" + searchPath(),
            "HOME=" + server.home.string(),
            "XDG_RUNTIME_DIR=" + server.runtimeDir.string(),
            "XDG_CONFIG_HOME=" + (server.home / "config").string(),
            "LANG=C.UTF-8"};
}

std::optional<int> runPactl(const PulseTestServer& server, const std::vector<std::string>& arguments,
                            std::string* output) {
    ChildSetup setup = childSetup({"pactl"}, clientEnvironment(server));
    setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
    setup.input = StreamSetup{StreamKind::nullDevice};
    auto child = spawnChild(setup);
    if (!child) return std::nullopt;
    // Read before waiting: a child blocked on a full pipe would not end. Reading and waiting have
    // 10 s each, so a call can take about 20 s.
    const std::string printed = readToEnd(child->output, deadlineIn(10s));
    if (output) *output = printed;
    const auto end = waitForEnd(*child, deadlineIn(10s));
    // Needed after a normal end too, as it closes our pipe ends; after a timeout it also ends the
    // client.
    stopChild(*child);
    if (!end || !end->exited) return std::nullopt;
    return end->status;
}

std::optional<PulseTestServer> startPulseServer(const std::optional<std::string>& sinkName) {
    PulseTestServer server = makeServerFolder();
    if (server.home.empty()) return std::nullopt;
    ChildSetup setup = childSetup({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                   "--load=module-native-protocol-unix"}, clientEnvironment(server));
    if (sinkName) setup.arguments.push_back("--load=module-null-sink sink_name=" + *sinkName + " rate=48000");
    setup.input = StreamSetup{StreamKind::nullDevice};
    // Its warnings (running as root, no D-Bus) are of no interest; a pipe nobody reads could fill.
    setup.output = StreamSetup{StreamKind::nullDevice};
    setup.error = StreamSetup{StreamKind::nullDevice};
    auto child = spawnChild(setup);
    if (!child) {
        std::filesystem::remove_all(server.home);
        return std::nullopt;
    }
    server.process = *child;
    const Deadline deadline = deadlineIn(20s);
    while (!serverAnswers(server, sinkName)) {
        // The zero deadline turns the wait into a poll, so a daemon that has died ends the loop at
        // once instead of using up the 20 s.
        if (std::chrono::steady_clock::now() >= deadline || waitForEnd(server.process, deadlineIn(0ms))) {
            stopPulseServer(server);
            return std::nullopt;
        }
        std::this_thread::sleep_for(50ms);
    }
    return server;
}

void stopPulseServer(PulseTestServer& server) {
    // The daemon goes first, so that it is not still using the folder while that is deleted.
    // Clearing `home` makes a second call skip the removal.
    stopChild(server.process);
    std::error_code ignored;
    if (!server.home.empty()) std::filesystem::remove_all(server.home, ignored);
    server.home.clear();
}

namespace {

// One sine for each of the two channels, at half of full scale. std::to_string writes six
// decimals, so 0.5 seconds becomes "0.500000".
std::string synthesis(double leftHz, double rightHz, double seconds) {
    return "synth " + std::to_string(seconds) + " sine " + std::to_string(leftHz) + " sine " +
           std::to_string(rightHz) + " vol 0.5";
}

}  // namespace

bool playCachedTone(const PulseTestServer& server, const std::string& sinkName, double leftHz, double rightHz,
                    double seconds) {
    const std::string file = (server.home / "tone.wav").string();
    const std::string script =
        "sox -n -r 48000 -c 2 -e floating-point -b 32 " + file + " " + synthesis(leftHz, rightHz, seconds);
    ChildSetup setup = childSetup({"/bin/sh", "-c", script}, clientEnvironment(server));
    setup.input = setup.output = setup.error = StreamSetup{StreamKind::nullDevice};
    auto sox = spawnChild(setup);
    if (!sox) return false;
    const auto made = waitForEnd(*sox, deadlineIn(20s));
    stopChild(*sox);
    // The order matters: the file must be complete before the upload, and the sample must be in
    // the cache before it can be played. A failed step skips the rest.
    return made && made->exited && made->status == 0 && runPactl(server, {"upload-sample", file, "tone"}) == 0 &&
           runPactl(server, {"play-sample", "tone", sinkName}) == 0;
}

std::optional<ChildProcess> playTone(const PulseTestServer& server, const std::string& sinkName, double leftHz,
                                     double rightHz, double seconds) {
    const std::string script =
        "sox -n -r 48000 -c 2 -e floating-point -b 32 -t raw - " + synthesis(leftHz, rightHz, seconds) +
        " | pacat --latency-msec=20 --format=float32le --rate=48000 --channels=2 --device=" + sinkName;
    ChildSetup setup = childSetup({"/bin/sh", "-c", script}, clientEnvironment(server));
    setup.input = StreamSetup{StreamKind::nullDevice};
    setup.output = StreamSetup{StreamKind::nullDevice};
    setup.error = StreamSetup{StreamKind::nullDevice};
    // The child is the shell; stopChild reaches sox and pacat because it ends the whole process
    // group.
    return spawnChild(setup);
}
