#include "widget/actions/complete-task-intent.h"

#include "widget/backend/quelt-client.h"
#include "widget/records/quelt-session.h"
#include "widget/records/task-snapshot.h"

QueltResult<void> CompleteTaskIntent::perform(HttpEngine& engine, const ContainerFolder& container) const {
    auto session = loadSession(container);
    if (!session) return failure(QueltError::signedOut, "no session: " + session.error());
    // An empty id would address the card collection itself, not a card.
    if (taskId.empty()) return failure(QueltError::unavailable, "no task id given: nothing was sent");
    if (columnId.empty()) return failure(QueltError::unavailable, "no column id given: nothing was sent");
    QueltClient client{engine, std::move(*session)};
    auto completed = client.complete(taskId, columnId);
    if (!completed) return completed;  // the cache keeps the task the backend did not complete
    TaskSnapshot::remove(container, taskId);
    return {};
}
