// SPDX-License-Identifier: MIT
#include "window/signal_bridge.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace quorbel {

namespace {

std::atomic<int> write_end{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the pipe's end without a lock");
// When a signal was passed on that the window has not taken yet (monotonic nanoseconds), else 0.
std::atomic<long long> pending_since{0};
static_assert(std::atomic<long long>::is_always_lock_free, "the signal handler keeps the time without a lock");
// A window that takes no signal for this long is stuck: its long work runs on the worker, so only a fault or a
// disk that does not answer holds it this long.
constexpr long long stuck_after_ns = 2'000'000'000;

long long monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

extern "C" void on_signal(int signal_number) {
    // Only async-signal-safe calls here, and errno as it was.
    const int saved = errno;
    const long long now = monotonic_ns();
    long long since = 0;
    if (!pending_since.compare_exchange_strong(since, now) && now - since >= stuck_after_ns) {
        // The window is stuck and never took the earlier signal: this one ends the program as if it had
        // no handler. Signals that come together (a logout sends more than one) still reach the window.
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        return;
    }
    // A full pipe already holds a byte the window has not read.
    const auto byte = static_cast<unsigned char>(signal_number);
    if (const int fd = write_end.load(); fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalBridge::SignalBridge(QObject* parent)
    : QObject(parent) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the default actions stay: the program ends as it would without the bridge
    m_read_end = ends[0];
    m_write_end = ends[1];
    pending_since.store(0);
    write_end.store(m_write_end);
    m_notifier = new QSocketNotifier(static_cast<qintptr>(m_read_end), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalBridge::read_pending);

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // The window's own interrupted calls go on; the writer's thread is interrupted by the stop request that
    // the window's close makes, with a wake-up signal of its own.
    action.sa_flags = SA_RESTART;
    for (const int s : handled) {
        struct sigaction previous {};
        // A signal ignored at start stays ignored: nohup, or a shell that starts the program in the
        // background, asked for that.
        if (::sigaction(s, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(s, &action, nullptr) == 0)
            m_previous.emplace_back(s, previous);
    }
}

SignalBridge::~SignalBridge() {
    for (const auto& [s, previous] : m_previous)
        ::sigaction(s, &previous, nullptr);
    write_end.store(-1);
    if (m_read_end >= 0) {
        ::close(m_read_end);
        ::close(m_write_end);
    }
}

void SignalBridge::end_by(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
}

void SignalBridge::read_pending() {
    pending_since.store(0);
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(m_read_end, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            emit received(bytes[i]);
    }
}

} // namespace quorbel
