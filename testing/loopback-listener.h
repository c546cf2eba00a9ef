#pragma once
// A TCP socket listening on 127.0.0.1 at a free port, for tests that need a peer that accepts
// connections (the kernel does, from its queue) and never says a word.

struct LoopbackListener {
    int fd = -1;
    int port = 0;  // 0 when the socket could not be set up

    LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();
};
