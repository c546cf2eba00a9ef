#pragma once
// The Russian noun for a number of tasks: 1 задача, 3 задачи, 5 задач, 11 задач, 21 задача.

#include <string_view>

// "задача", "задачи" or "задач"; a negative count takes the form of its magnitude.
[[nodiscard]] std::string_view taskCountNoun(long long count);
