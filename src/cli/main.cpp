// SPDX-License-Identifier: MIT
// The command-line program: creates, lists, verifies and extracts data files from the command line, on the same core
// as the window program.

#include "cli/arguments.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "datafile/file_error.h"
#include "datafile/standard_descriptors.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    // Before anything is opened: a file must never take the number of a closed standard descriptor.
    quorbel::open_closed_standard_descriptors();
    // A reader that leaves a pipe early must show up as a failed write ("Broken pipe"), not end the program
    // silently half-way through a file.
    std::signal(SIGPIPE, SIG_IGN);
    quorbel::cli::CommandLine command_line;
    const int status = command_line.run(argc, argv);
    // What was printed must have reached standard output in full, or the status must say it did not.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const std::string& path = quorbel::standard_output_path();
        if (quorbel::closed_at_start(STDOUT_FILENO))
            return quorbel::cli::trouble(
                quorbel::problem_error(quorbel::FileAction::write, path, quorbel::FileProblem::closed_at_start));
        return quorbel::cli::trouble(quorbel::system_error(quorbel::FileAction::write, path, errno != 0 ? errno : EIO));
    }
    if (status == quorbel::cli::status_interrupted) {
        quorbel::cli::end_if_interrupted();
        return quorbel::cli::status_trouble;
    }
    return status;
}
