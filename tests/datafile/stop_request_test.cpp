// SPDX-License-Identifier: MIT
// The one stop request: set from a signal handler or another thread, it ends work that waits in a blocking
// call, however the signal's own handler was installed.

#include "datafile/stop_request.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace quorbel::test {
namespace {

StopRequest* g_stop = nullptr;

extern "C" void request_stop(int) {
    g_stop->request();
}

// A read of a pipe that nothing is written to, until the stop; the errno that ended it.
int read_until_stopped(const StopRequest& stop, int fd) {
    for (;;) {
        char byte = 0;
        if (::read(fd, &byte, 1) < 0 && errno == EINTR && stop.requested())
            return EINTR;
        if (errno != EINTR)
            return errno;
    }
}

class StopRequestTest : public ::testing::Test {
protected:
    int ends[2] = {-1, -1};
    void SetUp() override { ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    void TearDown() override {
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

TEST_F(StopRequestTest, RunStoppableHandsBackTheResult) {
    StopRequest stop;
    auto work = [] { return 42; };
    EXPECT_EQ(run_stoppable(stop, work), 42);
}

// The terminal's handler restarts interrupted calls (SA_RESTART); the stop still ends the read, through the
// wake-up that the waiter sends the work's thread.
TEST_F(StopRequestTest, ASignalEndsWorkStuckInARead) {
    StopRequest stop;
    g_stop = &stop;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    std::atomic<bool> reading = false;
    sigset_t terminal_signal{};
    sigemptyset(&terminal_signal);
    sigaddset(&terminal_signal, SIGUSR1);
    auto work = [&] {
        // The signal goes to the process, as a terminal's does, and so to the waiting thread. Not to this one:
        // ThreadSanitizer defers a handler that comes outside a call it takes for blocking, and its read is
        // not one, so a handler deferred here would wait for the read to end, which only the stop can do.
        ::pthread_sigmask(SIG_BLOCK, &terminal_signal, nullptr);
        reading = true;
        return read_until_stopped(stop, ends[0]);
    };
    std::thread signaller([&] {
        // Nor to this thread, which may end before a deferred handler has run.
        ::pthread_sigmask(SIG_BLOCK, &terminal_signal, nullptr);
        while (!reading) {
        }
        // Sent again until the stop is seen: ThreadSanitizer now and then drops a signal that it deferred (seen
        // in a fresh root, the handler never ran and nothing was pending), which the kernel never does.
        while (!stop.requested()) {
            ::kill(::getpid(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    EXPECT_EQ(run_stoppable(stop, work), EINTR);
    signaller.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    g_stop = nullptr;
}

TEST_F(StopRequestTest, AnotherThreadsRequestEndsWorkStuckInARead) {
    StopRequest stop;
    std::atomic<bool> reading = false;
    auto work = [&] {
        reading = true;
        return read_until_stopped(stop, ends[0]);
    };
    std::thread requester([&] {
        while (!reading) {
        }
        stop.request();
    });
    EXPECT_EQ(run_stoppable(stop, work), EINTR);
    requester.join();
}

// Work that a stop does not end (here a read that goes on after each interruption, as a thread the system holds in a
// call to a disk that does not answer): the waiter says so once, after StopRequest::slow_stop_time, and goes on
// interrupting the work and waiting for its result.
TEST_F(StopRequestTest, AStopThatTheWorkOutlivesIsToldOnce) {
    StopRequest stop;
    std::atomic<int> told = 0;
    auto work = [&] {
        stop.request();
        int interruptions = 0;
        int interruptions_since_told = 0;
        // Each interruption comes StopRequest::interrupt_interval after the one before: a thousand of them are far
        // more than slow_stop_time, and the work gives up then.
        while (interruptions_since_told < 5 && interruptions < 1000) {
            char byte = 0;
            if (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
                ++interruptions;
                interruptions_since_told += told > 0 ? 1 : 0;
            }
        }
        return interruptions_since_told == 5 ? 7 : -1;
    };
    EXPECT_EQ(run_stoppable(stop, work, [&] { ++told; }), 7);
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace quorbel::test
