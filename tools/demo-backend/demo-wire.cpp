/*
 * Turns store records into JSON values, which dumpJson then writes as text. Timestamps go through
 * formatStamp, so each keeps the style stored with it, while the timer's "now" is in whole UTC
 * seconds. Nothing here changes the store.
 */
#include "tools/demo-backend/demo-wire.h"

namespace {

WireJson optionalText(const std::optional<std::string>& text) { return text ? WireJson(*text) : WireJson(nullptr); }

WireJson spanJson(const DemoPause& pause) {
    return WireJson{
        {"startedAt", formatStamp(pause.startedAt)},
        {"endedAt", pause.endedAt ? WireJson(formatStamp(*pause.endedAt)) : WireJson(nullptr)},
        {"status", pause.status},
    };
}

}  // namespace

WireJson workspacesJson(const DemoStore& store) {
    // Starts as an explicit array so that an empty store gives [] and not null.
    WireJson list = WireJson::array();
    for (const DemoWorkspace& workspace : store.workspaces) {
        list.push_back(WireJson{{"id", workspace.id}, {"name", workspace.name}});
    }
    return list;
}

// The place must have its card and board set, as findCard and myOpenCards guarantee.
WireJson taskJson(const CardPlace& place) {
    const DemoCard& card = *place.card;
    const DemoBoard& board = *place.board;
    WireJson task{
        {"id", card.id},
        {"title", card.title},
        {"dueAt", card.due ? WireJson(formatStamp(*card.due)) : WireJson(nullptr)},
        {"boardId", board.id},
        {"boardName", board.name},
        {"boardColor", optionalText(board.color)},
        {"columnId", card.columnId},
    };
    if (board.doneColumnId) task["doneColumn"] = WireJson{{"id", *board.doneColumnId}, {"name", "Готово"}};
    return task;
}

WireJson myTasksJson(const std::vector<CardPlace>& places) {
    WireJson items = WireJson::array();
    for (const CardPlace& place : places) items.push_back(taskJson(place));
    return WireJson{{"items", std::move(items)}};
}

WireJson timerJson(const DemoStore& store, DemoTime now) {
    // Begins with a null timer, so without a running one this is already the full answer, with no
    // "autopause" key.
    WireJson state{{"timer", nullptr}, {"now", formatTimestamp(now, TimestampStyle::utcSeconds)}};
    if (!store.timer) return state;
    const DemoTimer& timer = *store.timer;
    WireJson running{{"id", timer.id}, {"startedAt", formatStamp(timer.startedAt)}};
    // The timer holds just a card id; if no card has it, "card" is left out and the timer is still
    // sent.
    if (std::optional<CardPlace> place = findCard(store, timer.cardId)) {
        running["card"] = WireJson{
            {"id", place->card->id},
            {"title", place->card->title},
            {"boardId", place->board->id},
            {"workspaceId", place->workspace->id},
        };
    }
    WireJson spans = WireJson::array();
    for (const DemoPause& pause : timer.pauses) spans.push_back(spanJson(pause));
    state["timer"] = std::move(running);
    state["autopause"] = WireJson{{"spans", std::move(spans)}};
    return state;
}

std::string dumpJson(const WireJson& json) { return json.dump(-1, ' ', false, WireJson::error_handler_t::replace); }
