#pragma once
// The exit statuses of every program here, in one place: the shell and the desktop shell read them.

inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;  // the work itself failed (unreadable input, output not written, a fatal stop)
inline constexpr int exitUsage = 2;   // a wrong command line
// `quelt-widgets complete`: the action's two failures.
inline constexpr int exitSignedOut = 3;
inline constexpr int exitUnavailable = 4;
