// SPDX-License-Identifier: MIT
#include "cli/interrupt.h"

#include "datafile/file_error.h"
#include "datafile/posix_io.h"

#include <csignal>

namespace quorbel::cli {

namespace {

StopRequest g_stop;
// Which signal asked the stop: the program ends by it once the work has stopped. It decides nothing else.
volatile std::sig_atomic_t g_ending_signal = 0;

void on_signal(int number) {
    if (g_stop.requested()) {
        // A second signal: the program is stuck in a call that the first one did not end (a write to a disk
        // that does not answer, say), so this one ends it as if it had no handler. Only a thread that the
        // system holds in such a call stays until the call returns, and then ends without running on.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    g_ending_signal = number;
    // The work's thread is interrupted by whoever waits for it (run_stoppable), within a few milliseconds.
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

StopRequest& interrupt_stop_request() {
    return g_stop;
}

void end_if_interrupted() {
    if (!g_stop.requested())
        return;
    const int number = g_ending_signal;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    ::raise(number);
}

std::string still_waiting_text(const std::string& output_path) {
    const bool named_itself = output_path == standard_output_path() || path_kind(output_path).kind == FileKind::device;
    const std::string device =
        named_itself ? shown_file(output_path) : "the device that holds " + shown_file(output_path);
    return "Stopping, but " + device + " does not answer: the program ends as soon as it does";
}

} // namespace quorbel::cli
