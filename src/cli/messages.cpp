// SPDX-License-Identifier: MIT
#include "cli/messages.h"

#include <cstdio>

namespace quorbel::cli {

const char* const usage_text = "usage: quorbel-data-file create -o OUTPUT [--quiet] FILE...\n"
                               "       quorbel-data-file create -o OUTPUT [--quiet] -T LIST [--null]\n"
                               "       quorbel-data-file list [--json] DATAFILE\n"
                               "       quorbel-data-file verify DATAFILE FILE...\n"
                               "       quorbel-data-file verify DATAFILE -T LIST [--null]\n"
                               "       quorbel-data-file extract DATAFILE --slot N -o OUTPUT [--size BYTES]\n"
                               "       quorbel-data-file --help | --version\n"
                               "Try 'quorbel-data-file COMMAND --help' for more information.\n";

void tell(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_name, text.c_str());
}

int trouble(const WriteError& error) {
    tell(error.message);
    return status_trouble;
}

int usage_error(const std::string& text) {
    tell(text);
    std::fputs(usage_text, stderr);
    return status_trouble;
}

std::string problem_text(const std::string& path, const TableProblem& problem) {
    return table_problem_line(path, problem);
}

} // namespace quorbel::cli
