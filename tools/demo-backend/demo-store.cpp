/*
 * Builds the demo data, hand-written or generated by counting, then looks up, ranks and completes
 * cards in it. Both builders start from one `now`: a DuePlan turns it into due dates, makeBoard
 * fixes the column ids, addCard fills the open column, and makeTimer ties a timer to a card
 * already built. The lookups scan workspaces, boards and cards in order and return pointers into
 * the store, so their results hold only while those vectors keep their elements in place.
 * completeCard is the one function here that changes a finished store.
 */
#include "tools/demo-backend/demo-store.h"

#include <algorithm>
#include <array>

namespace {

using std::chrono::minutes;

// Due dates of the sample, relative to the moment the backend starts.
struct DuePlan {
    DemoTime now;

    DemoTime daysAgo(int days, int hour, int minute) const { return localTimeOfDay(now, -days, hour, minute); }
    // Gives 09:30 once that has passed, otherwise the midpoint between local midnight and `now`,
    // which is still today and not ahead of `now`. At 08:00 the result is 04:00.
    DemoTime earlierToday() const {
        DemoTime preferred = localTimeOfDay(now, 0, 9, 30);
        DemoTime dayStart = startOfLocalDay(now);
        return preferred < now ? preferred : dayStart + (now - dayStart) / 2;
    }
    // Gives 18:00 while that is ahead, otherwise the midpoint between `now` and the next midnight:
    // 22:00 at 20:00. Adding a fixed number of hours could slip into tomorrow.
    DemoTime laterToday() const {
        DemoTime preferred = localTimeOfDay(now, 0, 18, 0);
        DemoTime nextDay = startOfNextLocalDay(now);
        return preferred > now ? preferred : now + (nextDay - now) / 2;
    }
    // A day after today and no later than the coming Sunday; on a Sunday only tomorrow is left.
    DemoTime thisWeek(int hour, int minute) const {
        // With Sunday as 1 this is 0 on Sunday, 1 on Saturday and 6 on Monday. The clamp below
        // turns Sunday's 0 into tomorrow and Monday's 6 into Wednesday.
        int daysToSunday = (8 - localWeekday(now)) % 7;
        return localTimeOfDay(now, std::clamp(daysToSunday, 1, 2), hour, minute);
    }
    DemoTime inDays(int days, int hour, int minute) const { return localTimeOfDay(now, days, hour, minute); }
};

DemoBoard makeBoard(std::string id, std::string name, std::optional<std::string> color, bool withDoneColumn) {
    DemoBoard board;
    board.openColumnId = id + "-todo";
    if (withDoneColumn) board.doneColumnId = id + "-done";
    // `id` can be moved only now, after both column ids were built from it.
    board.id = std::move(id);
    board.name = std::move(name);
    board.color = std::move(color);
    return board;
}

// Copies the board's open column into the card, so the board must have been through makeBoard
// first.
void addCard(DemoBoard& board, std::string id, std::string title, std::optional<DemoStamp> due) {
    board.cards.push_back(DemoCard{std::move(id), std::move(title), due, board.openColumnId});
}

DemoStamp stamp(DemoTime at, TimestampStyle style) { return DemoStamp{at, style}; }

DemoWorkspace productWorkspace(const DuePlan& plan) {
    DemoWorkspace workspace{"ws-product", "Продукт", {}};
    DemoBoard roadmap = makeBoard("b-roadmap", "Дорожная карта", "label-violet", true);
    DemoBoard mobile = makeBoard("b-mobile", "Мобильное приложение", "label-blue", true);
    DemoBoard bugs = makeBoard("b-bugs", "Ошибки", "label-red", true);
    addCard(mobile, "c-1001", "Согласовать макеты экрана оплаты",
            stamp(plan.daysAgo(2, 18, 0), TimestampStyle::utcMillis));
    addCard(roadmap, "c-1002", "Разобрать обратную связь после демо",
            stamp(plan.earlierToday(), TimestampStyle::localSeconds));
    addCard(mobile, "c-1003", "Подготовить релиз 2.4", stamp(plan.laterToday(), TimestampStyle::utcSeconds));
    addCard(bugs, "c-1004", "Исправить падение при входе по ссылке",
            stamp(plan.thisWeek(12, 0), TimestampStyle::localMillis));
    addCard(roadmap, "c-1005", "Обновить дорожную карту на квартал",
            stamp(plan.inDays(10, 11, 0), TimestampStyle::utcMillis));
    addCard(bugs, "c-1006", "Проверить переводы в настройках", std::nullopt);
    workspace.boards = {std::move(roadmap), std::move(mobile), std::move(bugs)};
    return workspace;
}

DemoWorkspace marketingWorkspace(const DuePlan& plan) {
    DemoWorkspace workspace{"ws-marketing", "Маркетинг", {}};
    DemoBoard launch = makeBoard("b-launch", "Весенний запуск", "label-orange", true);
    DemoBoard content = makeBoard("b-content", "Контент-план", "#0EA5E9", true);
    DemoBoard events = makeBoard("b-events", "Мероприятия", "label-pink", false);
    addCard(launch, "c-2001", "Написать пресс-релиз", stamp(plan.daysAgo(1, 17, 0), TimestampStyle::localSeconds));
    addCard(launch, "c-2002", "Согласовать бюджет на рекламу",
            stamp(plan.earlierToday(), TimestampStyle::utcMillis));  // same instant as c-1002, other form
    addCard(content, "c-2003", "Статья в блог: итоги квартала",
            stamp(plan.thisWeek(15, 30), TimestampStyle::utcSeconds));
    addCard(events, "c-2004", "Забронировать зал для встречи с партнёрами",
            stamp(plan.inDays(14, 10, 0), TimestampStyle::localMillis));
    addCard(content, "c-2005", "Собрать идеи для рассылки", std::nullopt);
    // Cards imported from an older tool keep their original ids, blanks and slashes included.
    addCard(content, "import 2023/17", "Перенести старые материалы", std::nullopt);
    workspace.boards = {std::move(launch), std::move(content), std::move(events)};
    return workspace;
}

DemoWorkspace personalWorkspace(const DuePlan& plan) {
    DemoWorkspace workspace{"ws-personal", "Личное", {}};
    DemoBoard home = makeBoard("b-home", "Дом", std::nullopt, true);
    DemoBoard health = makeBoard("b-health", "Здоровье", "label-green", true);
    DemoBoard study = makeBoard("b-study", "Учёба", "label-teal", true);
    DemoBoard money = makeBoard("b-money", "Финансы", "label-amber", false);
    addCard(money, "c-3001", "Оплатить коммунальные услуги", stamp(plan.daysAgo(3, 20, 0), TimestampStyle::utcSeconds));
    addCard(health, "c-3002", "Записаться к стоматологу", stamp(plan.laterToday(), TimestampStyle::localMillis));
    addCard(study, "c-3003", "Сдать домашнее задание по английскому",
            stamp(plan.thisWeek(19, 0), TimestampStyle::localSeconds));
    addCard(home, "c-3004", "Поменять резину на машине", stamp(plan.inDays(20, 9, 0), TimestampStyle::utcSeconds));
    addCard(home, "c-3005", "Купить подарок маме", std::nullopt);
    addCard(study, "legacy:заметки/5", "Разобрать старые конспекты", std::nullopt);
    workspace.boards = {std::move(home), std::move(health), std::move(study), std::move(money)};
    return workspace;
}

// A timer started well before `now` with one declined pause (worked time), one accepted pause and,
// when asked, a pause that is still open.
DemoTimer makeTimer(std::string cardId, DemoTime now, TimerMode mode) {
    // All times count back from `now`. With the declined pause counted as work, `running` gives 95
    // - 15 = 80 worked minutes.
    DemoTimer timer{"tm-1", std::move(cardId), stamp(now - minutes(95), TimestampStyle::utcMillis), {}};
    timer.pauses.push_back(DemoPause{stamp(now - minutes(80), TimestampStyle::utcMillis),
                                     stamp(now - minutes(71), TimestampStyle::utcSeconds), "DECLINED"});
    timer.pauses.push_back(DemoPause{stamp(now - minutes(45), TimestampStyle::localSeconds),
                                     stamp(now - minutes(30), TimestampStyle::localMillis), "ACCEPTED"});
    // TimerMode::none would pass through here as a timer with two closed pauses, so both callers
    // test for it first.
    if (mode == TimerMode::runningWithOpenPause) {
        timer.pauses.push_back(DemoPause{stamp(now - minutes(4), TimestampStyle::utcMillis), std::nullopt, "PENDING"});
    }
    return timer;
}

// The nullptr entry means a board without colour; it has to be tested before use, as std::string
// cannot be built from null.
constexpr std::array<const char*, 10> generatedColors = {
    "label-red",  "label-orange", "label-amber", "label-green", "label-teal",
    "label-blue", "label-violet", "label-pink",  "#0EA5E9",     nullptr,
};

// The style repeats every four tasks and the due kind every five, so 20 consecutive tasks hold
// each pairing once. Task 6 gets style 2 and, being even, a time later today.
[[nodiscard]] std::optional<DemoStamp> generatedDue(const DuePlan& plan, int task) {
    auto style = static_cast<TimestampStyle>(task % 4);
    switch (task % 5) {
    case 0:
        return stamp(plan.daysAgo(1 + task % 3, 17, 0), style);
    case 1:
        return stamp(task % 2 ? plan.earlierToday() : plan.laterToday(), style);
    case 2:
        return stamp(plan.thisWeek(10 + task % 8, 0), style);
    case 3:
        // In this case task % 20 is 3, 8, 13 or 18, so the card is due in 11, 16, 21 or 26 days,
        // beyond the coming Sunday.
        return stamp(plan.inDays(8 + task % 20, 12, 0), style);
    default:
        return std::nullopt;
    }
}

// The workspace id prefixes board and card ids, as in "w2-b3" and "w2-t7", which keeps them unique
// across the store.
DemoWorkspace generatedWorkspace(const DuePlan& plan, int number, int tasks) {
    std::string id = "w" + std::to_string(number);
    DemoWorkspace workspace{id, "Пространство " + std::to_string(number), {}};
    constexpr int boardsPerWorkspace = 3;
    for (int b = 1; b <= boardsPerWorkspace; ++b) {
        // Consecutive boards take consecutive palette entries: w1-b1 gets 3 + 1 = 4, "label-teal",
        // and w2-b3 gets 9, the colourless one.
        size_t colorIndex = static_cast<size_t>(number * boardsPerWorkspace + b) % generatedColors.size();
        const char* color = generatedColors[colorIndex];
        // Drops the done column where the two numbers add up to a multiple of four: w1-b3, w2-b2
        // and w3-b1, but no board of w4.
        bool withDone = (number + b) % 4 != 0;
        workspace.boards.push_back(makeBoard(id + "-b" + std::to_string(b), "Доска " + std::to_string(b),
                                             color ? std::optional<std::string>(color) : std::nullopt, withDone));
    }
    for (int t = 1; t <= tasks; ++t) {
        // Deals the cards out in turn, so tasks 1, 4 and 7 land on the first board. The reference
        // stays valid because this loop adds no boards.
        DemoBoard& board = workspace.boards[static_cast<size_t>(t - 1) % workspace.boards.size()];
        addCard(board, id + "-t" + std::to_string(t),
                "Задача " + std::to_string(t) + " в пространстве " + std::to_string(number), generatedDue(plan, t));
    }
    return workspace;
}

}  // namespace

// The timer names its card by id alone, so "c-1002" must remain the id of a card in
// productWorkspace.
DemoStore sampleStore(DemoTime now, TimerMode timerMode) {
    DuePlan plan{now};
    DemoStore store;
    store.workspaces = {productWorkspace(plan), marketingWorkspace(plan), personalWorkspace(plan)};
    if (timerMode != TimerMode::none) store.timer = makeTimer("c-1002", now, timerMode);
    return store;
}

DemoStore generatedStore(GeneratedSize size, DemoTime now, TimerMode timerMode) {
    DuePlan plan{now};
    DemoStore store;
    for (int w = 1; w <= size.workspaces; ++w) {
        store.workspaces.push_back(generatedWorkspace(plan, w, size.tasksPerWorkspace));
    }
    // The timer's card "w1-t1" exists only when there is at least one workspace with one task.
    if (timerMode != TimerMode::none && size.workspaces > 0 && size.tasksPerWorkspace > 0) {
        store.timer = makeTimer("w1-t1", now, timerMode);
    }
    return store;
}

const DemoWorkspace* findWorkspace(const DemoStore& store, const std::string& workspaceId) {
    for (const DemoWorkspace& workspace : store.workspaces) {
        if (workspace.id == workspaceId) return &workspace;
    }
    return nullptr;
}

// In a returned place all three pointers are set and point into `store`; taskJson dereferences
// them without a check.
std::optional<CardPlace> findCard(const DemoStore& store, const std::string& cardId) {
    for (const DemoWorkspace& workspace : store.workspaces) {
        for (const DemoBoard& board : workspace.boards) {
            for (const DemoCard& card : board.cards) {
                if (card.id == cardId) return CardPlace{&workspace, &board, &card};
            }
        }
    }
    return std::nullopt;
}

// An absent optional is unequal to every string, so cards on a board without a done column always
// count as open.
bool isDone(const DemoBoard& board, const DemoCard& card) { return board.doneColumnId == card.columnId; }

std::vector<CardPlace> myOpenCards(const DemoWorkspace& workspace, size_t limit) {
    std::vector<CardPlace> places;
    for (const DemoBoard& board : workspace.boards) {
        for (const DemoCard& card : board.cards) {
            if (!isDone(board, card)) places.push_back(CardPlace{&workspace, &board, &card});
        }
    }
    // Dated cards compare by instant, whatever their style, and two undated cards count as equal,
    // which keeps the ordering strict. Stability leaves ties in board order: w1-t1 and w1-t11 are
    // both due earlier today, and w1-t1 stays first.
    std::stable_sort(places.begin(), places.end(), [](const CardPlace& a, const CardPlace& b) {
        if (a.card->due && b.card->due) return a.card->due->at < b.card->due->at;
        return a.card->due.has_value() && !b.card->due.has_value();
    });
    // Cutting after the sort keeps the soonest cards; a limit of 0 gives an empty list.
    if (places.size() > limit) places.resize(limit);
    return places;
}

CompleteOutcome completeCard(DemoStore& store, const std::string& cardId, const std::string& columnId) {
    for (DemoWorkspace& workspace : store.workspaces) {
        for (DemoBoard& board : workspace.boards) {
            for (DemoCard& card : board.cards) {
                if (card.id != cardId) continue;
                // Also true when the board has no done column, as an empty optional differs from
                // any string. Testing before the write leaves a refused card unchanged.
                if (board.doneColumnId != columnId) return CompleteOutcome::notTheDoneColumn;
                card.columnId = columnId;
                return CompleteOutcome::completed;
            }
        }
    }
    return CompleteOutcome::unknownCard;
}

size_t countCards(const DemoStore& store) {
    size_t count = 0;
    for (const DemoWorkspace& workspace : store.workspaces) {
        for (const DemoBoard& board : workspace.boards) count += board.cards.size();
    }
    return count;
}
