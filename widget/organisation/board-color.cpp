#include "widget/organisation/board-color.h"

#include "widget/organisation/grapheme.h"

std::optional<std::string> boardColorHex(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    for (const auto& row : boardColors)
        if (row.name == *name) return std::string(row.hex);
    // "#" must be a character of its own: "#" with a combining mark is another character.
    if (firstGraphemeSize(*name) == 1 && name->front() == '#' && graphemeCount(*name) == 7) return std::string(*name);
    return std::nullopt;
}

std::optional<QueltColor> taskBoardColor(const WidgetTask& task) {
    return colorFromHex(boardColorHex(task.boardColor));
}
