#pragma once
// The change key of a list of users: it decides whether a new line is written, and is never
// written out itself.

#include <string>
#include <vector>

#include "earwatch/mic-user.h"

// One text per user, "pid:bundleId" (pid in decimal, "-" when negative), composed and sorted by
// Unicode scalar values. Held as separate texts rather than joined with ",": a bundle identifier
// that contains a comma could otherwise make two different lists look equal.
struct ChangeKey {
    std::vector<std::string> entries;

    bool operator==(const ChangeKey&) const = default;
};

[[nodiscard]] ChangeKey changeKey(const std::vector<MicUser>& users);
