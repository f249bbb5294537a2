// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_error.h"
#include "datafile/table_reader.h"

#include <string>
#include <string_view>

namespace quorbel::cli {

// The program's name, as its CMake target builds it.
inline constexpr const char* program_name = QUORBEL_CLI_NAME;

// Exit statuses, as tar and diff have them.
inline constexpr int status_success = 0;
inline constexpr int status_differences = 1;
inline constexpr int status_trouble = 2;
// Not an exit status: the command stopped at an interrupt and removed what it had begun, and the program is to
// end by the signal.
inline constexpr int status_interrupted = -1;

// Prints "<program_name>: text" on standard error.
void tell(const std::string& text);
// A failure of the core, on standard error; returns status_trouble.
int trouble(const FileError& error);
// A usage error: the text, then the one line that points to the help of the command it concerns (of the
// program, for an empty command), on standard error; returns status_trouble.
int usage_error(const std::string& text, std::string_view command);

} // namespace quorbel::cli
