/*
 * Turns each user into one composed text, then sorts the texts so that registry order drops out.
 */
#include "earwatch/change-key.h"

#include <algorithm>

#include "earwatch/unicode-text.h"

ChangeKey changeKey(const std::vector<MicUser>& users) {
    ChangeKey key;
    key.entries.reserve(users.size());
    for (const MicUser& user : users) {
        key.entries.push_back(composedText(std::to_string(user.pid) + ":" + user.bundleId));
    }
    // Byte order of UTF-8 text equals scalar value order.
    std::sort(key.entries.begin(), key.entries.end());
    return key;
}
