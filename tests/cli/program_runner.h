// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace quorbel::test {

// What one run of the command-line program did.
struct ProgramRun {
    int status = -1; // the exit status, or -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string stdin_path = "/dev/null";
    std::string cwd;                    // empty: the test's own
    bool stdout_to_closed_pipe = false; // standard output a pipe whose reader has already gone
    bool stdout_to_pipe = false;        // standard output a pipe that the test reads (not with stderr_terminal)
    std::string stdout_append_path;     // standard output this file, opened for appending (as >> does)
    bool stderr_terminal = false;       // standard error a pseudo-terminal, as in an interactive shell
    int closed_descriptor = -1;         // 0, 1 or 2: closed when the program starts, as <&-, >&- or 2>&- do
};

// Runs the built quorbel-data-file with the arguments (bytes, no shell between) and collects its outputs.
ProgramRun run_program(const std::vector<std::string>& arguments, const RunOptions& options = {});

// Whether this system can open a pseudo-terminal (a chroot without /dev/pts cannot).
bool pseudo_terminals_available();

} // namespace quorbel::test
