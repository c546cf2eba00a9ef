/*
 * Picks the noun's form from the last two digits, then the last one.
 */
#include "widget/organisation/task-count-noun.h"

std::string_view taskCountNoun(long long count) {
    // Negated as unsigned, since the lowest long long has no positive counterpart.
    unsigned long long n =
        count < 0 ? 0ULL - static_cast<unsigned long long>(count) : static_cast<unsigned long long>(count);
    if (n % 100 >= 11 && n % 100 <= 14) return "задач";
    if (n % 10 == 1) return "задача";
    if (n % 10 >= 2 && n % 10 <= 4) return "задачи";
    return "задач";
}
