// Peak memory of `quelt-widgets timeline` against 100 workspaces × 50 tasks: serves them from
// this process, runs the command under /usr/bin/time -v, and prints the maximum resident set.
// Usage: data-timeline-memory-bench <path to quelt-widgets> [runs]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/data/bench-bodies.h"
#include "testing/child-process.h"
#include "widget/records/testing/temp-container.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: data-timeline-memory-bench <quelt-widgets> [runs]\n", stderr);
        return 2;
    }
    // Five runs unless told otherwise. Text that is not a number becomes 0, which runs nothing and
    // reports a peak of 0.
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    TempContainer container;
    FakeBackend backend;
    auto ids = benchWorkspaceIds(100);
    backend.setWorkspaces({200, workspacesBody(ids)});
    for (int w = 0; w < 100; ++w) backend.setTasks(ids[w], {200, benchTasksBody(w, 50)});
    // The command finds the backend through this session, so it must be written before the first
    // run.
    container.writeSession(backend.origin());

    long worst = 0;
    for (int run = 0; run < runs; ++run) {
        // time writes its report to standard error and passes on the command's exit status, so the
        // entry on standard output stays separate.
        auto result = runChild({.argv = {"/usr/bin/time", "-v", argv[1], "timeline"},
                                .environment = {{"XDG_DATA_HOME", container.root.string()}}},
                               std::chrono::minutes(5));
        auto at = result.errorOutput.find("Maximum resident set size (kbytes): ");
        // A zero exit status is not enough: the output must also hold an entry of kind tasks, or
        // the figure would measure some other outcome.
        if (result.exitStatus != 0 || at == std::string::npos ||
            result.output.find("\"kind\":\"tasks\"") == std::string::npos) {
            std::fprintf(stderr, "run failed (%d): %s\n", result.exitStatus, result.errorOutput.c_str());
            return 1;
        }
        // 36 is the length of the label searched for above, including its trailing space, so the
        // number starts right there.
        long kilobytes = std::atol(result.errorOutput.c_str() + at + 36);
        auto wall = result.errorOutput.find("Elapsed (wall clock) time");
        std::printf("run %d: max RSS %ld KiB (%.1f MiB), output %zu bytes, %s\n", run + 1, kilobytes,
                    kilobytes / 1024.0, result.output.size(),
                    wall == std::string::npos
                        ? ""
                        : result.errorOutput.substr(wall, result.errorOutput.find('\n', wall) - wall).c_str());
        worst = std::max(worst, kilobytes);
    }
    // The runs share one container, so the size is that of the cache file as it stands after the
    // last run, or 0 if there is none.
    std::printf("peak RSS over %d runs: %ld KiB (%.1f MiB); cache file %zu bytes\n", runs, worst, worst / 1024.0,
                container.read("widget-cache.json").value_or("").size());
    return 0;
}
