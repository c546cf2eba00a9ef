#pragma once
// Watching standard input for its end.

// Reads and drops whatever arrives until the input ends, then returns. A descriptor that cannot be
// read (closed, or a read error) counts as ended: no more input can come.
void waitForEndOfInput(int fd);
