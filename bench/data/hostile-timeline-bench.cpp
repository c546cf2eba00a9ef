// Peak memory and wall time of `quelt-widgets timeline` against backends that answer to take
// memory: deep nesting, many workspaces, many tasks, many large answers, and the ordinary 100×50
// load beside them. Each row runs the command (cut off after 150 s), reads its peak resident set
// (VmHWM) every 20 ms while it runs, and prints what it ended with.
// Usage: data-hostile-timeline-bench <path to quelt-widgets> [row name]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bench/data/bench-bodies.h"
#include "testing/child-process.h"
#include "widget/records/testing/temp-container.h"

namespace {

// Nested arrays `depth` deep, as the payload of an envelope: 2 × depth bytes.
std::string nestedBody(std::size_t depth) {
    std::string body = "{\"data\":";
    body.append(depth, '[');
    body.append(depth, ']');
    return body + "}";
}

// A task answer of `count` tasks whose ignored member pads it to about `bytes`.
std::string paddedTasksBody(std::size_t bytes) {
    std::string item = taskItem("t1", "2025-03-14T10:00:00Z", ",\"padding\":\"" + std::string(bytes, 'x') + "\"");
    return tasksBody({item});
}

// Just under one answer's limit of the worst-shaped JSON: empty arrays, tens of bytes parsed for each 3.
std::string emptyArraysBody() {
    std::string body = "{\"data\":[[]";
    while (body.size() < 1'000'000) body += ",[]";
    return body + "]}";
}

struct Row {
    const char* name;
    std::function<void(FakeBackend&)> fill;
};

const Row rows[] = {
    {"ordinary 100 workspaces x 50 tasks",
     [](FakeBackend& backend) {
         auto ids = benchWorkspaceIds(100);
         backend.setWorkspaces({200, workspacesBody(ids)});
         for (int w = 0; w < 100; ++w) backend.setTasks(ids[w], {200, benchTasksBody(w, 50)});
     }},
    {"a timer that never answers (the entry waits at most 4 s from the start)",
     [](FakeBackend& backend) {
         backend.setWorkspaces({200, workspacesBody({"w"})});
         backend.setTasks("w", {200, benchTasksBody(0, 50)});
         backend.setTimer({200, "", {}, true});
     }},
    {"7 MB of nested arrays (workspaces and timer)",
     [](FakeBackend& backend) {
         backend.setWorkspaces({200, nestedBody(3'500'000)});
         backend.setTimer({200, nestedBody(3'500'000)});
     }},
    {"1 MB of empty arrays (workspaces and timer)",
     [](FakeBackend& backend) {
         backend.setWorkspaces({200, emptyArraysBody()});
         backend.setTimer({200, emptyArraysBody()});
     }},
    {"30,000 workspace ids",
     [](FakeBackend& backend) {
         backend.setWorkspaces({200, workspacesBody(benchWorkspaceIds(30'000))});
         backend.setAnyTasks({200, benchTasksBody(0, 1)});
     }},
    {"500,000 workspace ids",
     [](FakeBackend& backend) {
         backend.setWorkspaces({200, workspacesBody(numberedIds(500'000))});
         backend.setAnyTasks({200, benchTasksBody(0, 1)});
     }},
    {"10 workspaces x 105,000 tasks",
     [](FakeBackend& backend) {
         backend.setWorkspaces({200, workspacesBody(benchWorkspaceIds(10))});
         backend.setAnyTasks({200, smallTasksBody(105'000)});
     }},
    {"100 workspaces x 7.5 MB answers",
     [](FakeBackend& backend) {
         backend.setWorkspaces({200, workspacesBody(benchWorkspaceIds(100))});
         backend.setAnyTasks({200, paddedTasksBody(7'500'000)});
     }},
    {"100 workspaces x 0.9 MB answers",
     [](FakeBackend& backend) {
         backend.setWorkspaces({200, workspacesBody(benchWorkspaceIds(100))});
         backend.setAnyTasks({200, paddedTasksBody(900'000)});
     }},
};

// The process's peak resident set so far, in KiB; 0 once it is gone.
long peakKilobytes(pid_t pid) {
    std::ifstream status{"/proc/" + std::to_string(pid) + "/status"};
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: data-hostile-timeline-bench <quelt-widgets> [row name]\n", stderr);
        return 2;
    }
    std::printf("| row | ends with | exit | peak RSS | wall |\n|---|---|---|---|---|\n");
    for (const auto& row : rows) {
        if (argc > 2 && std::string{row.name}.find(argv[2]) == std::string::npos) continue;
        TempContainer container;
        FakeBackend backend;
        row.fill(backend);
        container.writeSession(backend.origin());
        auto child = startChild({.argv = {argv[1], "timeline"},
                                 .environment = {{"XDG_DATA_HOME", container.root.string()}},
                                 .output = ChildStream::pipe,
                                 .error = ChildStream::pipe});
        if (!child) return 1;
        std::atomic<long> peak{0};
        std::atomic<bool> ended{false};
        std::thread sampler{[&] {
            while (!ended) {
                peak = std::max(peak.load(), peakKilobytes(child->pid));
                std::this_thread::sleep_for(std::chrono::milliseconds{20});
            }
        }};
        auto started = std::chrono::steady_clock::now();
        auto result = collectChild(*child, std::chrono::seconds(150));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ended = true;
        sampler.join();
        auto at = result.output.find("\"kind\":\"");
        std::string kind =
            at == std::string::npos ? "-" : result.output.substr(at + 8, result.output.find('"', at + 8) - at - 8);
        if (result.exitStatus != 0) kind = "(no entry: killed at 150 s or failed)";
        std::printf("| %s | %s | %d | %.1f MiB | %.2f s |\n", row.name, kind.c_str(), result.exitStatus, peak / 1024.0,
                    seconds);
        std::fflush(stdout);
        backend.server().release();
    }
    return 0;
}
