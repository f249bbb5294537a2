// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

namespace bench {

// Thrown where a benchmark notices Ctrl-C (SIGINT) or SIGTERM; its folder is removed as the stack unwinds.
struct Interrupted : std::runtime_error {
    Interrupted()
        : std::runtime_error("interrupted") {}
};

// From now on SIGINT and SIGTERM only set a flag. A system call that waits (waitpid, read) then returns
// with EINTR, so the benchmark acts at once instead of when the call would have ended.
void catch_interrupts();
[[nodiscard]] bool interrupted();
// Throws Interrupted when an interrupt came.
void stop_if_interrupted();

} // namespace bench
