// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <type_traits>

namespace quorbel {

// One request to stop a long piece of work (an export): a close of the window, SIGTERM, SIGINT and SIGHUP
// all end up here. The work reads it at each report. Whoever waits for the work also interrupts the work's
// thread while a stop is requested: the thread then takes a wake-up signal whose handler is installed
// without SA_RESTART, so a blocking call (a write to a pipe that nobody reads) returns EINTR, and the work
// asks the request whether to stop.
class StopRequest {
public:
    // Async-signal-safe: it only sets a flag.
    void request() noexcept { m_requested.store(true); }
    [[nodiscard]] bool requested() const noexcept { return m_requested.load(); }

    // Interrupts the call the work's thread is in, if a stop was requested and the work runs. A call that
    // began just after the wake-up is not interrupted, so the waiter repeats this until the work returns.
    void interrupt_worker();

    // While it lives, the calling thread is the work's thread.
    class WorkerScope {
    public:
        explicit WorkerScope(StopRequest& stop);
        ~WorkerScope();
        WorkerScope(const WorkerScope&) = delete;
        WorkerScope& operator=(const WorkerScope&) = delete;

    private:
        StopRequest& m_stop;
    };

    // The signal that interrupts the work's thread; its handler does nothing.
    static constexpr int wake_signal = SIGURG;
    // How often a waiter interrupts the work's thread while a stop is requested.
    static constexpr std::chrono::milliseconds interrupt_interval{10};
    // How long a waiter waits for work that a stop did not end before it says why it still waits: the work's
    // thread is then in a call that no signal ends (a write to a disk that does not answer).
    static constexpr std::chrono::milliseconds slow_stop_time{1000};

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag without a lock");
    std::atomic<bool> m_requested{false};
    std::mutex m_mutex;
    std::optional<pthread_t> m_worker;
};

// Runs work on a thread of its own and waits for its result; while a stop is requested, the work's thread
// is interrupted every StopRequest::interrupt_interval until the work returns. Once the work has outlived a stop
// by StopRequest::slow_stop_time, on_slow_stop is called once, on the waiting thread.
template <typename Work, typename SlowStop>
std::invoke_result_t<Work&> run_stoppable(StopRequest& stop, Work& work, SlowStop on_slow_stop) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::invoke_result_t<Work&>> result;
    std::thread worker([&] {
        StopRequest::WorkerScope scope(stop);
        auto value = work();
        const std::lock_guard lock(mutex);
        result.emplace(std::move(value));
        done.notify_one();
    });
    {
        std::optional<std::chrono::steady_clock::time_point> stop_seen;
        bool told = false;
        std::unique_lock lock(mutex);
        while (!done.wait_for(lock, StopRequest::interrupt_interval, [&] { return result.has_value(); })) {
            if (!stop.requested())
                continue;
            stop.interrupt_worker();
            const auto now = std::chrono::steady_clock::now();
            if (!stop_seen)
                stop_seen = now;
            if (!told && now - *stop_seen >= StopRequest::slow_stop_time) {
                told = true;
                on_slow_stop();
            }
        }
    }
    worker.join();
    return std::move(*result);
}

template <typename Work> std::invoke_result_t<Work&> run_stoppable(StopRequest& stop, Work& work) {
    return run_stoppable(stop, work, [] {});
}

} // namespace quorbel
