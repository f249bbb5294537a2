// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct ChildOutcome {
    int exit_code = -1; // the child's exit code, or -1 when a signal ended it
    int signal = 0;     // the signal that ended it, else 0
    std::string output; // what it wrote to its standard output, when that was captured
    double seconds = 0; // from just before the spawn until its end was collected
};

// Runs argv[0] (looked up in PATH) with the argument vector as given, no shell between. Its standard input is
// /dev/null; its standard output goes to stdout_fd, or into ChildOutcome::output when stdout_fd is -1.
// On an interrupt the child is killed and not waited for, and Interrupted is thrown.
ChildOutcome run_child(const std::vector<std::string>& argv, int stdout_fd);

// Runs call in a forked copy of this process and returns what it returned (0, or an errno value). For a call
// that cannot be interrupted, such as an fsync of gigabytes: on an interrupt the copy is left to finish
// alone and Interrupted is thrown at once.
int call_in_child(const std::function<int()>& call);

// A text such as "exited with 2" or "ended by signal 9" for a child that failed.
std::string describe_failure(const ChildOutcome& outcome);

} // namespace bench
