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
// Runs the work of a command that writes output_path on a thread of its own, so that an interrupt reaches the
// program whatever that thread waits for; a stop that the work outlives by a second is told once, naming what
// it waits for. before_telling runs first (to end a progress line).
template <typename Work, typename BeforeTelling>
std::invoke_result_t<Work&> run_stopping(Work& work, const std::string& output_path, BeforeTelling before_telling);
// Ends the program by the signal that interrupted it, as the shell expects; returns when none did.
void end_if_interrupted();

// The sentence that says why a stopped command has not ended: the device of output_path does not answer.
[[nodiscard]] std::string still_waiting_text(const std::string& output_path);

template <typename Work, typename BeforeTelling>
std::invoke_result_t<Work&> run_stopping(Work& work, const std::string& output_path, BeforeTelling before_telling) {
    // Worded now: once the device hangs, even a look at the output's path might wait for it.
    const std::string waiting = still_waiting_text(output_path);
    return run_stoppable(interrupt_stop_request(), work, [&] {
        before_telling();
        tell(waiting);
    });
}

} // namespace quorbel::cli
