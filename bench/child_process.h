#pragma once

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
ChildOutcome run_child(const std::vector<std::string>& argv, int stdout_fd);

// A text such as "exited with 2" or "ended by signal 9" for a child that failed.
std::string describe_failure(const ChildOutcome& outcome);

} // namespace bench
