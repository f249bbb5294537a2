// SPDX-License-Identifier: MIT
#pragma once

#include "cli/messages.h"
#include "datafile/stop_request.h"

#include <string>

namespace quorbel::cli {

// From here on, the first interrupt (SIGINT, SIGTERM or SIGHUP) only asks the one stop request, so that a
// command that writes a file stops at its next step and removes what it had begun; a second one ends the
// program at once, as far as the system lets it.
void catch_interrupts();
// The one stop request that an interrupt sets: work run through run_stopping with it ends at once, even in a
// call that blocks.
[[nodiscard]] StopRequest& interrupt_stop_request();
// Runs the work of a command that writes a file on a thread of its own, so that an interrupt reaches the program
// whatever that thread waits for; a stop that the work outlives by a second is told once, in the words that
// waiting_text gives then (one of still_waiting_text's, worded beforehand).
template <typename Work, typename WaitingText>
std::invoke_result_t<Work&> run_stopping(Work& work, WaitingText waiting_text);
// Ends the program by the signal that interrupted it, as the shell expects; returns when none did.
void end_if_interrupted();

// The sentence that says why a stopped command has not ended: the device of path does not answer. Worded before
// the work starts: once the device hangs, even a look at the path might wait for it.
[[nodiscard]] std::string still_waiting_text(const std::string& path);

template <typename Work, typename WaitingText>
std::invoke_result_t<Work&> run_stopping(Work& work, WaitingText waiting_text) {
    return run_stoppable(interrupt_stop_request(), work, [&] { tell(waiting_text()); });
}

} // namespace quorbel::cli
