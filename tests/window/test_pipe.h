// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <fcntl.h>
#include <unistd.h>

// A pipe of the test's own: a read of it blocks until a byte is written or a signal interrupts it.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() {
        if (::pipe2(ends, O_CLOEXEC) != 0)
            qFatal("no pipe");
    }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};
