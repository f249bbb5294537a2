// SPDX-License-Identifier: MIT
#include "cli/interrupt.h"

#include <csignal>

namespace quorbel::cli {

namespace {

volatile std::sig_atomic_t g_signal = 0;
StopRequest g_stop;

void on_signal(int number) {
    if (g_signal != 0) {
        // A second signal before the first was acted on: the program is stuck in a call that the first one
        // did not interrupt (a flush to a disk that does not answer, say), so this one ends it as if it had
        // no handler.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    g_signal = number;
    // The writer's thread is interrupted by whoever waits for it (run_stoppable), within a few milliseconds.
    g_stop.request();
}

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int number : caught)
        ::sigaction(number, &action, nullptr);
}

bool interrupted() {
    return g_signal != 0;
}

StopRequest& interrupt_stop_request() {
    return g_stop;
}

void end_if_interrupted() {
    const int number = g_signal;
    if (number == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    ::raise(number);
}

} // namespace quorbel::cli
