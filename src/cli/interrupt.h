// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/stop_request.h"

namespace quorbel::cli {

// From here on, an interrupt (SIGINT, SIGTERM, SIGHUP) only raises a flag, so that a command that writes a
// file can stop at its next step and remove what it had begun.
void catch_interrupts();
[[nodiscard]] bool interrupted();
// The one stop request that an interrupt sets: work run through run_stoppable with it ends at once, even in a
// call that blocks.
[[nodiscard]] StopRequest& interrupt_stop_request();
// Ends the program by the signal that interrupted it, as the shell expects; returns when none did.
void end_if_interrupted();

} // namespace quorbel::cli
