// SPDX-License-Identifier: MIT
#include "datafile/stop_request.h"

#include <csignal>

namespace quorbel {

namespace {

extern "C" void on_wake(int) {
    // Nothing to do: the signal is there to make a blocking call return EINTR.
}

void install_wake_handler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = on_wake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the interrupted call returns EINTR
        ::sigaction(StopRequest::wake_signal, &action, nullptr);
    });
}

} // namespace

StopRequest::WorkerScope::WorkerScope(StopRequest& stop)
    : m_stop(stop) {
    install_wake_handler();
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wake_signal);
    ::pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    const std::lock_guard lock(m_stop.m_mutex);
    m_stop.m_worker = ::pthread_self();
}

StopRequest::WorkerScope::~WorkerScope() {
    const std::lock_guard lock(m_stop.m_mutex);
    m_stop.m_worker.reset();
}

void StopRequest::interrupt_worker() {
    if (!requested())
        return;
    // Under the lock the thread cannot leave its scope, so it still exists when it is signalled.
    const std::lock_guard lock(m_mutex);
    if (m_worker)
        ::pthread_kill(*m_worker, wake_signal);
}

} // namespace quorbel
