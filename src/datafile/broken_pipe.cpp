// SPDX-License-Identifier: MIT
#include "datafile/broken_pipe.h"

#include <ctime>
#include <pthread.h>

namespace quorbel {

namespace {

sigset_t broken_pipe_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool broken_pipe_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

BrokenPipeGuard::BrokenPipeGuard() {
    const sigset_t set = broken_pipe_set();
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
    m_was_pending = broken_pipe_pending();
}

BrokenPipeGuard::~BrokenPipeGuard() {
    if (!m_was_pending && broken_pipe_pending()) {
        const sigset_t set = broken_pipe_set();
        const timespec now{};
        sigtimedwait(&set, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

} // namespace quorbel
