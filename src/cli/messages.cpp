// SPDX-License-Identifier: MIT
#include "cli/messages.h"

#include "datafile/printable_name.h"

#include <cstdio>

namespace quorbel::cli {

void tell(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_name, text.c_str());
}

int trouble(const FileError& error) {
    tell(error.message);
    return status_trouble;
}

int usage_error(const std::string& text, std::string_view command) {
    tell(text);
    std::string help = program_name;
    if (!command.empty()) {
        help += ' ';
        help += command;
    }
    std::fprintf(stderr, "Try '%s --help' for more information.\n", help.c_str());
    return status_trouble;
}

} // namespace quorbel::cli
