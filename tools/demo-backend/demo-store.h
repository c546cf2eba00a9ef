#pragma once
// The demo backend's data: workspaces holding boards holding cards, and the user's timer. Every card
// in the store is assigned to the one demo user. Plain values; the server guards the one live copy.

#include <optional>
#include <string>
#include <vector>

#include "tools/demo-backend/demo-time.h"

struct DemoCard {
    std::string id;
    std::string title;
    std::optional<DemoStamp> due;
    std::string columnId;  // the column the card is in now
};

struct DemoBoard {
    std::string id;
    std::string name;
    std::optional<std::string> color;  // a colour key ("label-blue") or "#RRGGBB"
    std::string openColumnId;
    std::optional<std::string> doneColumnId;
    std::vector<DemoCard> cards;
};

struct DemoWorkspace {
    std::string id;
    std::string name;
    std::vector<DemoBoard> boards;
};

struct DemoPause {
    DemoStamp startedAt;
    std::optional<DemoStamp> endedAt;  // absent while the pause is open
    std::string status;
};

struct DemoTimer {
    std::string id;
    std::string cardId;
    DemoStamp startedAt;
    std::vector<DemoPause> pauses;
};

struct DemoStore {
    std::vector<DemoWorkspace> workspaces;
    std::optional<DemoTimer> timer;
};

enum class TimerMode {
    runningWithOpenPause,
    running,  // closed pauses only
    none,
};

struct GeneratedSize {
    int workspaces = 3;
    int tasksPerWorkspace = 10;
};

// The hand-written Russian sample, its due dates and timer placed around `now`.
[[nodiscard]] DemoStore sampleStore(DemoTime now, TimerMode timerMode);
// `size.workspaces` workspaces "w1"... with `size.tasksPerWorkspace` cards each, the same every run
// except that due dates follow `now`.
[[nodiscard]] DemoStore generatedStore(GeneratedSize size, DemoTime now, TimerMode timerMode);

// A card with the board and workspace it lives in.
struct CardPlace {
    const DemoWorkspace* workspace = nullptr;
    const DemoBoard* board = nullptr;
    const DemoCard* card = nullptr;
};

[[nodiscard]] const DemoWorkspace* findWorkspace(const DemoStore& store, const std::string& workspaceId);
[[nodiscard]] std::optional<CardPlace> findCard(const DemoStore& store, const std::string& cardId);

[[nodiscard]] bool isDone(const DemoBoard& board, const DemoCard& card);

// The open cards of one workspace, soonest due first and undated last, at most `limit` of them.
[[nodiscard]] std::vector<CardPlace> myOpenCards(const DemoWorkspace& workspace, size_t limit);

enum class CompleteOutcome {
    completed,  // also when the card already was in its done column
    unknownCard,
    notTheDoneColumn,  // includes boards without a done column
};

[[nodiscard]] CompleteOutcome completeCard(DemoStore& store, const std::string& cardId, const std::string& columnId);

[[nodiscard]] size_t countCards(const DemoStore& store);
