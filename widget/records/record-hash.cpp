/*
 * Hashes a task or a timer by feeding its fields one after another into a HashMix, whose running
 * value is the result. Records that compare equal must feed equal values in the same order.
 */
#include <string_view>

#include "widget/records/widget-task.h"
#include "widget/records/widget-timer.h"

namespace {

struct HashMix {
    std::size_t value = 0x9e3779b97f4a7c15ULL;

    // The old value is shifted into the new one, so order counts: swapping id and title normally
    // changes the hash.
    void add(std::size_t h) { value ^= h + 0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2); }
    void add(std::string_view text) { add(std::hash<std::string_view>{}(text)); }
    void add(Instant at) { add(std::hash<double>{}(at.seconds)); }
    template <class T>
    void add(const std::optional<T>& maybe) {
        // Mixing the flag first separates absent, which adds 0, from an empty string, which adds 1
        // and then its own hash.
        add(static_cast<std::size_t>(maybe.has_value()));
        if (maybe) add(*maybe);
    }
};

}  // namespace

std::size_t std::hash<WidgetTask>::operator()(const WidgetTask& task) const noexcept {
    HashMix mix;
    mix.add(task.id);
    mix.add(task.title);
    mix.add(task.dueAt);
    mix.add(task.boardId);
    mix.add(task.boardName);
    mix.add(task.boardColor);
    mix.add(task.workspaceId);
    mix.add(task.doneColumnId);
    return mix.value;
}

std::size_t std::hash<WidgetTimer>::operator()(const WidgetTimer& timer) const noexcept {
    HashMix mix;
    mix.add(timer.cardId);
    mix.add(timer.cardTitle);
    mix.add(timer.boardId);
    mix.add(timer.workspaceId);
    mix.add(timer.countedSince);
    mix.add(timer.awaySince);
    return mix.value;
}
