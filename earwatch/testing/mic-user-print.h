#pragma once
// Readable test failure messages for MicUser.

#include <ostream>

#include "earwatch/mic-user.h"

inline void PrintTo(const MicUser& user, std::ostream* out) {
    *out << "{" << user.pid << ", \"" << user.bundleId << "\"}";
}
