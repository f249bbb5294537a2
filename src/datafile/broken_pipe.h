// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>

namespace quorbel {

// While it lives, a write to a pipe that nobody reads any more fails with EPIPE in this thread instead of
// ending the process with SIGPIPE: the signal is blocked, and the one such a write raised is taken back
// before the thread's earlier signal mask returns. A SIGPIPE that was already waiting is left alone.
class BrokenPipeGuard {
public:
    BrokenPipeGuard();
    ~BrokenPipeGuard();
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

private:
    sigset_t m_previous{};
    bool m_was_pending = false;
};

} // namespace quorbel
