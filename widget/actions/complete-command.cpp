#include "widget/actions/complete-command.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "widget/actions/complete-task-intent.h"
#include "cli/program-arguments.h"
#include "widget/backend/http-engine.h"
#include "common/exit-codes.h"

namespace {

constexpr QueltOption completeOptions[] = {{"--task", true, true}, {"--column", true, true}};
constexpr QueltCommand completeLine{
    "quelt-widgets complete",
    "usage: quelt-widgets complete --task ID --column ID\n"
    "\n"
    "Marks a task done: moves the card to its board's done column on the backend, and takes it\n"
    "out of the cached task list.\n"
    "\n"
    "options:\n"
    "  --task ID     the task (card) to complete\n"
    "  --column ID   the done column of the task's board\n"
    "\n"
    "exit status:\n"
    "  0 done, 2 a wrong command line, 3 signed out, 4 the backend unavailable. A failure says so\n"
    "  in one line on standard error, and its cause in a second line.\n",
    completeOptions};

// What failed and what to do, in the user's words; then the cause, in the system's, on a line of
// its own (the form snapshot and timeline give a cause).
void reportFailure(std::string_view message, const std::string& cause) {
    std::fprintf(stderr, "quelt-widgets: %.*s\nquelt-widgets: %s\n", int(message.size()), message.data(),
                 cause.c_str());
}

}  // namespace

int completeCommand(std::span<const std::string_view> arguments) {
    auto options = readCommandLine(arguments, completeLine);
    if (!options) return options.error();

    // The program's edge: the engine (joined when it goes) and the container folder, handed down.
    HttpEngine engine;
    auto result =
        CompleteTaskIntent{std::string(*options->value("--task")), std::string(*options->value("--column"))}.perform(
            engine, containerFolderFrom(processPathEnvironment()));
    if (result) return exitOk;
    const auto& [kind, cause] = result.error();
    if (kind == QueltError::signedOut) {
        reportFailure("вы не вошли в Quelt, войдите в приложении", cause);
        return exitSignedOut;
    }
    reportFailure("не удалось отметить задачу выполненной", cause);
    return exitUnavailable;
}
