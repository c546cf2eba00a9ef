#include "widget/actions/complete-command.h"

#include <cstdio>
#include <optional>
#include <string>

#include "widget/actions/complete-task-intent.h"
#include "widget/backend/http-engine.h"
#include "common/exit-codes.h"

namespace {

int usage() {
    std::fputs("usage: quelt-widgets complete --task ID --column ID\n", stderr);
    return exitUsage;
}

}  // namespace

int completeCommand(std::span<const std::string_view> arguments) {
    std::optional<std::string> task;
    std::optional<std::string> column;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size()) return usage();
        auto* slot = arguments[i] == "--task" ? &task : arguments[i] == "--column" ? &column : nullptr;
        if (!slot || *slot) return usage();
        *slot = std::string{arguments[i + 1]};
    }
    if (!task || !column) return usage();

    // The program's edge: the engine (joined when it goes) and the container folder, handed down.
    HttpEngine engine;
    auto result = CompleteTaskIntent{*task, *column}.perform(engine, containerFolderFrom(processPathEnvironment()));
    if (result) return exitOk;
    const auto& [kind, cause] = result.error();
    if (kind == QueltError::signedOut) {
        std::fprintf(stderr, "quelt-widgets: вы не вошли в Quelt, войдите в приложении (%s)\n", cause.c_str());
        return exitSignedOut;
    }
    std::fprintf(stderr, "quelt-widgets: не удалось отметить задачу выполненной: %s\n", cause.c_str());
    return exitUnavailable;
}
